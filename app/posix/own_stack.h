// The program on a stack of its own where the system's stack limit is too
// small for it.
#pragma once

#include <string>

namespace app {

// Runs body(argc, argv) and gives back its result. Where the stack limit
// (ulimit -s) leaves less room than the program's deepest path takes (the
// terminal library alone takes some 100 KiB to read a terminal
// description), body runs on a stack that this maps for it instead, of a
// size that every path fits in. Where no such stack can be made, it prints
// one line on standard error, which names the program as it was started
// (program), and gives back 1 without running body.
int run_with_enough_stack(int (*body)(int, char**), int argc, char** argv,
                          const std::string& program);

}  // namespace app
