// The last line of a child program's output worth showing.
#pragma once

#include <string>
#include <string_view>

#include "platform/pipe_reader.h"

namespace qv::speech {

using platform::PipeReader;

// The last line that isn't blank, without surrounding white space; a line ends at a line feed and
// a carriage return before it is dropped. Empty when there is none.
std::string last_non_blank_line(std::string_view text);

}  // namespace qv::speech
