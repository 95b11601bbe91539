// Reading a child program's output pipe to its end, so a full pipe never stalls the child.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace qv::platform {

// Reads fd until end of file (retrying interrupted reads) and closes it. A read error ends the
// reading and keeps what was read until then.
std::string read_to_end(int fd);

// read_to_end on a thread of its own.
class PipeReader {
 public:
  explicit PipeReader(int fd);  // takes ownership of fd; -1 reads nothing
  ~PipeReader();                // a reader still running is left to end when its pipe closes
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;

  // Waits for the end of the pipe and answers everything read.
  std::string finish();
  // Waits for the end of the pipe until `deadline`; nothing when the pipe is still open then (a
  // process outside the child's group holds it), and the reader is left to end on its own.
  std::optional<std::string> finish_by(std::chrono::steady_clock::time_point deadline);

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::string bytes;
  };
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace qv::platform
