#include "state/program_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace state {

static_assert(ENOENT == NO_SUCH_FILE);

namespace {

// The program file is opened for reading without waiting (a FIFO put in
// its place would hold the open for ever) and kept only when it is a
// regular file.
int open_regular(int dir, const char* name, int follow, struct stat& st) {
  const int fd = ::openat(dir, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | follow);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
  ::close(fd);
  return -1;
}

void take_identity(ProgramDirectory& program, const struct stat& st) {
  program.identified = true;
  program.id = {st.st_dev, st.st_ino, 0};
}

}  // namespace

std::string leaf_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string directory_part(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

int open_directory(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0 || errno != ENAMETOOLONG) return fd;
  // Too long for one call: walked from its start a part at a time, each
  // part whole names of well under PATH_MAX bytes, just as the system
  // walks a path itself.
  constexpr std::size_t PART = PATH_MAX / 2;
  int at = ::open(path.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  std::size_t from = path.find_first_not_of('/');
  while (at >= 0 && from != std::string::npos && from < path.size()) {
    std::size_t to = path.size();
    if (to - from > PART) {
      to = path.rfind('/', from + PART);
      // One name longer than a part: the system refuses it anyway.
      if (to == std::string::npos || to <= from) to = path.size();
    }
    const std::string part = path.substr(from, to - from);
    const bool last = path.find_first_not_of('/', to) == std::string::npos;
    const int next = ::openat(at, part.c_str(), (last ? flags : O_PATH) | O_DIRECTORY | O_CLOEXEC);
    const int err = errno;
    ::close(at);
    errno = err;
    if (last) return next;
    at = next;
    from = path.find_first_not_of('/', to);
  }
  // The path was "/" or "." followed by slashes only: the walk's start is
  // the directory, opened again as asked.
  if (at < 0) return -1;
  fd = ::openat(at, ".", flags | O_DIRECTORY | O_CLOEXEC);
  const int err = errno;
  ::close(at);
  errno = err;
  return fd;
}

ProgramDirectory open_program_directory_unconfirmed(const std::string& path, const char* running) {
  ProgramDirectory program;
  if (path.empty()) return program;
  const std::string dir = directory_part(path);
  // Readable where the user may list the directory, so that the write-back
  // can sync it after the rename; a directory that the user may only pass
  // through is still held, by a handle that can do no more than that.
  program.fd = open_directory(dir, O_RDONLY);
  if (program.fd < 0 && errno == EACCES) program.fd = open_directory(dir, O_PATH);
  if (program.fd < 0) {
    program.error = errno;
  } else {
    const std::string leaf = leaf_of(path);
    struct stat st {};
    program.started = open_regular(program.fd, leaf.c_str(), O_NOFOLLOW, st);
    if (program.started >= 0 ||
        (::fstatat(program.fd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(st.st_mode))) {
      take_identity(program, st);
    }
  }
  program.running = running != nullptr && *running != '\0' ? running : nullptr;
  return program;
}

void confirm_running(ProgramDirectory& program) {
  const char* running = program.running;
  if (running == nullptr) return;
  program.running = nullptr;
  // The running file confirms the identity where the system can name it:
  // should another file have taken the program's name since the start (a
  // write-back of another run of it), the running file is the one that was
  // started.
  struct stat run {};
  if (::stat(running, &run) == 0 && S_ISREG(run.st_mode) &&
      (!program.identified || run.st_dev != program.id.volume || run.st_ino != program.id.number)) {
    if (program.started >= 0) ::close(program.started);
    struct stat opened {};
    program.started = open_regular(AT_FDCWD, running, 0, opened);
    take_identity(program, run);
  }
}

void close_program_directory(ProgramDirectory& program) {
  if (program.fd >= 0) ::close(program.fd);
  if (program.started >= 0) ::close(program.started);
  program = {};
}

ProgramDirectory open_program_directory(const std::string& path, const std::string& running) {
  ProgramDirectory program = open_program_directory_unconfirmed(path, running.c_str());
  confirm_running(program);
  return program;
}

}  // namespace state
