#include "state/program_directory.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace state {

std::string leaf_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

ProgramDirectory open_program_directory(const std::string& path, const std::string& started) {
  ProgramDirectory program;
  if (path.empty()) return program;
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : path.substr(0, slash);
  // Readable where the user may list the directory, so that the write-back
  // can sync it after the rename; a directory that the user may only pass
  // through is still held, by a handle that can do no more than that.
  program.fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (program.fd < 0 && errno == EACCES)
    program.fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (program.fd < 0) program.error = errno;
  program.started = ::open(started.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (program.started >= 0 ? ::fstat(program.started, &st) == 0
                           : ::stat(started.c_str(), &st) == 0) {
    program.identified = true;
    program.dev = st.st_dev;
    program.ino = st.st_ino;
  }
  return program;
}

}  // namespace state
