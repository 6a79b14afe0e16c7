#pragma once

namespace quillmere {

// The client from its command line to its exit status: `query`, --help and --version first, then the hand-over to
// a running instance, then the engine, the desktop's services and the main loop.
int runApplication(int argc, char **argv);

} // namespace quillmere
