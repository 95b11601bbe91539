// Quorvane desktop: the host process.
#include "app/run.h"

int main(int argc, char** argv) { return qv::startup::run(argc, argv); }
