// The program file's directory, held open from start-up to the end of the
// run, and the file that was started from it.
//
// The write-back at the end of the run replaces the program file, and that
// may be a long time after the start. The program's path may lead elsewhere
// by then: its directory moved away and another put in its place, or a link
// planted where the directory was. So the directory is opened once at
// start-up, every later request works relative to it, and the file is
// replaced only while its name there still holds the file that was started
// (the same device and inode), or that program as another run's write-back
// left it (program_lineage in the write-back).
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <string>

namespace state {

struct ProgramDirectory {
  // The directory, or -1 when it could not be opened; error is then the
  // errno of that open.
  int fd = -1;
  int error = ENOENT;
  // The identity of the file that was started, when it could be taken.
  bool identified = false;
  dev_t dev = 0;
  ino_t ino = 0;
  // The file that was started, held open for reading, or -1 where the user
  // may not read it.
  int started = -1;
};

// Opens the directory part of path (up to its last "/") and the file that
// `started` names (for the running program, "/proc/self/exe"), and takes
// that file's identity. Both stay open for the rest of the process; an
// empty path opens nothing.
ProgramDirectory open_program_directory(const std::string& path, const std::string& started);

// The name of the program file in its directory: what follows the last "/"
// of path.
std::string leaf_of(const std::string& path);

}  // namespace state
