#pragma once

namespace quillmere {

// The whole desktop shell: parses the command line, builds the shell, runs the set-up step and the run loop;
// returns the process's exit status.
int runShell(int argc, char **argv);

} // namespace quillmere
