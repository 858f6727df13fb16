#include "state/program_directory.h"

#include "state/posix/file_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string_view>

namespace state {

static_assert(ENOENT == NO_SUCH_FILE);

namespace {

void take_identity(ProgramDirectory& program, const struct stat& st) {
  program.identified = true;
  program.id = {st.st_dev, st.st_ino, 0};
}

// The text of the link at name; name itself where it is no link (a test's
// stand-in for the running file names itself); "" where neither can be had.
std::string link_text(const char* name) {
  std::string text(PATH_MAX, '\0');
  const ssize_t n = ::readlink(name, text.data(), text.size());
  if (n < 0) return errno == EINVAL ? std::string(name) : std::string();
  if (static_cast<std::size_t>(n) >= text.size()) return {};
  text.resize(static_cast<std::size_t>(n));
  return text;
}

// Whether the running file's directory and name, as the system tells them,
// are the directory held and the name opened there at start-up. The system
// tells the path of a file that no name holds any more with " (deleted)"
// behind it.
bool same_place(const ProgramDirectory& program, const char* running) {
  std::string path = link_text(running);
  constexpr std::string_view DELETED = " (deleted)";
  if (path.size() > DELETED.size() && path.ends_with(DELETED))
    path.resize(path.size() - DELETED.size());
  const std::string dir = link_text(("/proc/self/fd/" + std::to_string(program.fd)).c_str());
  return !path.empty() && !dir.empty() && path.front() == '/' && directory_part(path) == dir &&
         leaf_of(path) == program.leaf;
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
  program.leaf = leaf_of(path);
  const std::string dir = directory_part(path);
  // Readable where the user may list the directory, so that the write-back
  // can sync it after the rename; a directory that the user may only pass
  // through is still held, by a handle that can do no more than that.
  program.fd = open_directory(dir, O_RDONLY);
  if (program.fd < 0 && errno == EACCES) program.fd = open_directory(dir, O_PATH);
  if (program.fd < 0) {
    program.error = errno;
  } else {
    const std::string& leaf = program.leaf;
    struct stat st {};
    program.started = open_regular_at(program.fd, leaf.c_str(), O_NOFOLLOW, st);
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
  // The running file confirms the identity where the system can name it.
  struct stat run {};
  if (::stat(running, &run) != 0 || !S_ISREG(run.st_mode)) return;
  if (program.identified && run.st_dev == program.id.volume && run.st_ino == program.id.number)
    return;
  // Another file than the one opened: should another run's write-back have
  // renamed its copy over the program's name between the start and the
  // open, the running file keeps that directory and name, and it is the
  // one that was started. A link followed at start-up that had moved on
  // since the system ran the file it led to leaves a file of another
  // place, which must not be replaced.
  if (!same_place(program, running)) {
    program.elsewhere = true;
    return;
  }
  if (program.started >= 0) ::close(program.started);
  struct stat opened {};
  program.started = open_regular_at(AT_FDCWD, running, 0, opened);
  take_identity(program, run);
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
