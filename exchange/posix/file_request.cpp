// The POSIX calls behind the program's file requests and the translation of
// their errno values into DOS error numbers (dos_error).
//
// Calls that a signal interrupts before they did anything are made again:
// the program's signal handlers only record the signal, and the run goes on
// to notice it at the next key read.
#include "exchange/file_request.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>  // renameat2 and RENAME_NOREPLACE
#include <cstring>
#include <string>

namespace exchange {

int dos_error(int err, Access access) {
  switch (err) {
    case ENOENT: return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EEXIST:
    case EISDIR:
    case ETXTBSY:
    case EBUSY: return 5;
    case EBADF: return 6;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return 101;
    case EROFS: return 150;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM: return 152;
    case EIO: return access == Access::Read ? 161 : 160;
    default: return 162;
  }
}

namespace {

int fail(Access access) { return dos_error(errno, access); }

// Opens never wait: a FIFO without a partner would otherwise hold the
// program in open(2), where no key reaches it. Once open, the descriptor
// blocks again as the reads and writes expect.
constexpr int NEVER_WAIT = O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

int open_now(const char* name, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(name, flags | NEVER_WAIT, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  }
  return fd;
}

// The rename that refuses to replace, where the kernel and the file system
// offer it; EINVAL (or ENOSYS on an old kernel) says they do not. Gives the
// errno.
int rename_noreplace(const char* from, const char* to) {
#if defined(RENAME_NOREPLACE)
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  return errno;
#else
  (void)from;
  (void)to;
  return EINVAL;
#endif
}

}  // namespace

int open_existing(const char* name, OpenMode mode, int& fd) {
  fd = open_now(name, mode == OpenMode::Read ? O_RDONLY : O_RDWR, 0);
  if (fd < 0) return fail(Access::Other);
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    fd = -1;
    return dos_error(EISDIR, Access::Other);
  }
  return 0;
}

int open_regular(const char* name, int& fd, std::uint64_t& size) {
  fd = open_now(name, O_RDONLY, 0);
  if (fd < 0) return fail(Access::Other);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    fd = -1;
    return dos_error(EACCES, Access::Other);
  }
  size = static_cast<std::uint64_t>(st.st_size);
  return 0;
}

int create_file(const char* name, int& fd) {
  fd = open_now(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  return fd < 0 ? fail(Access::Write) : 0;
}

int read_block(int fd, std::span<std::uint8_t> into, std::size_t& got) {
  ssize_t n;
  do {
    n = ::read(fd, into.data(), into.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    got = 0;
    return fail(Access::Read);
  }
  got = static_cast<std::size_t>(n);
  return 0;
}

int write_block(int fd, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return 0;
  ssize_t n;
  do {
    n = ::write(fd, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) return fail(Access::Write);
  return static_cast<std::size_t>(n) == bytes.size() ? 0 : SHORT_WRITE;
}

int close_file(int fd) {
  // A close that a signal interrupts has still released the descriptor on
  // Linux; calling it again could close a descriptor opened meanwhile.
  if (::close(fd) == 0 || errno == EINTR) return 0;
  return fail(Access::Write);
}

int delete_file(const char* name) { return ::unlink(name) == 0 ? 0 : fail(Access::Other); }

int rename_file(const char* from, const char* to) {
  const int err = rename_noreplace(from, to);
  if (err == 0) return 0;
  // EPERM too: a sandbox's system-call filter may refuse renameat2 so. Where
  // EPERM is the file system's own answer, the link or the unlink fails the
  // same way and the directory is left as it was.
  if (err == EINVAL || err == ENOSYS || err == EPERM) return rename_by_link(from, to);
  return dos_error(err, Access::Other);
}

bool may_remove(const char* name) {
  struct stat file {};
  if (::lstat(name, &file) != 0) return true;  // the request itself will say why not
  const char* slash = std::strrchr(name, '/');
  const std::string dir = slash == nullptr ? "." : slash == name ? "/" : std::string(name, slash);
  struct stat in {};
  if (::stat(dir.c_str(), &in) != 0 || (in.st_mode & S_ISVTX) == 0) return true;
  const uid_t user = ::geteuid();
  return user == 0 || file.st_uid == user || in.st_uid == user;
}

int rename_by_link(const char* from, const char* to) {
  // A name that the user may not remove (another's file in a sticky
  // directory) would keep its second link: the link the user made could
  // not be taken away again either.
  if (!may_remove(from)) return dos_error(EPERM, Access::Other);
  if (::link(from, to) != 0) return fail(Access::Other);
  if (::unlink(from) != 0) {
    const int err = fail(Access::Other);
    // Both names now lead to the file; take the new one away again so that
    // a failed rename leaves the directory as it was.
    ::unlink(to);
    return err;
  }
  return 0;
}

}  // namespace exchange
