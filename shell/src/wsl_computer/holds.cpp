/*
 * Constructor and destructor live here because deleting a unique_ptr's ChildProcess needs the full
 * type.
 */
#include "wsl_computer/holds.h"

#include "platform/child_process.h"

namespace qv::wsl {

Holds::Holds() = default;
Holds::~Holds() = default;

}  // namespace qv::wsl
