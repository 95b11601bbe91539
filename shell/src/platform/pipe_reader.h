// Reading a child program's output pipe to its end, so a full pipe never stalls the child.
#pragma once

#include <memory>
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

 private:
  std::shared_ptr<std::string> bytes_;
  std::thread thread_;
};

}  // namespace qv::platform
