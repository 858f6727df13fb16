// The shared POSIX file calls (file_calls.h).
#include "state/posix/file_calls.h"

#include <unistd.h>

#include <cerrno>

namespace state {

int keep_if_regular(int fd, struct stat& st) {
  if (fd < 0) return fd;
  const bool stated = ::fstat(fd, &st) == 0;
  if (stated && S_ISREG(st.st_mode)) return fd;
  // A successful fstat sets no errno, so a FIFO or directory is given ENOENT here.
  const int err = stated ? ENOENT : errno;
  ::close(fd);
  // Set after close, which may overwrite errno.
  errno = err;
  return -1;
}

int open_regular_at(int dir, const char* name, int flags, struct stat& st) {
  // A failed openat comes back negative with its own errno, st unfilled.
  return keep_if_regular(::openat(dir, name, O_RDONLY | NEVER_WAIT | flags), st);
}

int close_once(int fd) {
  const int r = ::close(fd);
  return r == 0 || errno == EINTR ? 0 : errno;
}

}  // namespace state
