/*
 * Gives new state the real platform environment and stops its clock, if one was started, on
 * destruction.
 */
#include "keep_awake/keep_awake_state.h"

#include "keep_awake/engine.h"
#include "keep_awake/hold.h"

namespace qv::keep_awake {

KeepAwake::KeepAwake() : env(system_environment()) {}

KeepAwake::~KeepAwake() {
  if (stopClock) stopClock();
}

}  // namespace qv::keep_awake
