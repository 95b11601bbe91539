// Reading a child program's output pipe on a thread of its own, and the last line worth showing.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace qv::speech {

class PipeReader {
 public:
  explicit PipeReader(int fd);  // takes ownership of fd; -1 reads nothing
  ~PipeReader();                // a reader still running is left to end when its pipe closes
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;

  // Waits for the end of the pipe and answers everything read (empty when reading failed).
  std::string finish();

 private:
  struct State {
    std::string bytes;
    bool failed = false;
  };
  std::shared_ptr<State> state_;
  std::thread thread_;
};

// The last line that isn't blank, without surrounding white space; a line ends at a line feed and
// a carriage return before it is dropped. Empty when there is none.
std::string last_non_blank_line(std::string_view text);

}  // namespace qv::speech
