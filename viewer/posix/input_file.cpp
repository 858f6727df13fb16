// The input of --load on POSIX systems: read(2) a block at a time.
#include "viewer/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace viewer {
namespace {

// A regular file too large for what its first bytes say it is is refused
// by its size, before it is read whole; any other is read into room for
// its size at once, so that the memory it needs is asked for once.
int read_all(int fd, std::vector<std::uint8_t>& bytes, InputLimit limit) {
  // On the heap: the program runs on a small stack.
  std::vector<std::uint8_t> chunk(65536);
  struct stat st {};
  const bool sized = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    const bool first = bytes.empty();
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
    if (first && sized) {
      const auto size = static_cast<std::uint64_t>(st.st_size);
      if (size > limit(bytes)) return EFBIG;
      bytes.reserve(static_cast<std::size_t>(size) + 1);
    }
    if (bytes.size() > limit(bytes)) return EFBIG;
  }
}

}  // namespace

InputRead read_input_file(const std::string& file, std::vector<std::uint8_t>& bytes,
                          InputLimit limit) {
  int fd = STDIN_FILENO;
  if (file != "-") {
    fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return {errno, false};
  }
  const int why = read_all(fd, bytes, limit);
  if (fd != STDIN_FILENO) ::close(fd);
  return {why, true};
}

void ignore_file_size_limit() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace viewer
