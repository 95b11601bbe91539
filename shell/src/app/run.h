// The host process's entry: assembles the application on the window shell and runs its event loop.
#pragma once

namespace qv::startup {

// Runs the program; answers the process's exit code. Fatal failures exit with code 101.
int run(int argc, char** argv);

}  // namespace qv::startup
