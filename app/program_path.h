// The program file's whole path, from how the program was started.
#pragma once

#include <string>

namespace app {

struct ProgramPath {
  // The whole path, absolute; empty where none can be had.
  std::string whole;
  // The same file as it is reached from the directory the program was
  // started in (relative, or absolute), for the opens at start-up: it works
  // where the whole path is longer than the system takes in one call.
  std::string from_start;
  // Why there is no path, when there is none: EBADF for a program started
  // from a descriptor that it no longer holds (fexecve, execveat), ENOENT
  // otherwise.
  int error = 0;
  // A name of the running file that the system keeps for the whole life of
  // the process ("/proc/self/exe"), to confirm that the file under the path
  // is the one running; "" where there is none.
  const char* running = "";
};

// The program file's path as the system tells it (app/posix/: the exec
// path that the kernel hands the process, with the links in the file's
// place followed, made absolute against the directory the program was
// started in; app/windows/: the module's file name). Called once, at
// start-up, before anything changes the working directory.
ProgramPath program_file_path();

}  // namespace app
