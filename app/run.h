// The program's run, the same on every platform once the platform's entry
// point (app/posix/main.cpp, app/windows/main.cpp) has the arguments in
// UTF-8.
#pragma once

namespace app {

// Carries out a command that needs no terminal (viewer/command_line.h);
// otherwise opens the terminal, runs the pager on it, gives the terminal
// back and then prints what the run left for the user's shell. argv[0]
// is the program's name as it was started, for the messages. Gives the
// exit code.
int run(int argc, char** argv);

}  // namespace app
