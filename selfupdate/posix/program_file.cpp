// The program file's opens and checks for the write-back, on POSIX calls.
#include "selfupdate/program_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "state/posix/file_calls.h"

namespace selfupdate {

static_assert(ENOENT == state::NO_SUCH_FILE);

Outcome open_program_file(int dir, const std::string& leaf, int& fd, FileAttributes& attrs) {
  // Non-blocking: a FIFO in the program's place would otherwise hold the
  // open until someone writes to it.
  fd = ::openat(dir, leaf.c_str(), O_RDONLY | O_NOFOLLOW | state::NEVER_WAIT);
  if (fd < 0) {
    const int err = errno;
    // Another file in the program's place (a link, a socket, ...) is not
    // the one to replace.
    struct stat there {};
    if (err == ELOOP ||
        (::fstatat(dir, leaf.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(there.st_mode)))
      return {Request::Changed, ENOENT};
    // A program file that the user may run but not read (mode 0311).
    if (err == EACCES) return {Request::Read, err};
    return {Request::Open, err};
  }
  struct stat st {};
  fd = state::keep_if_regular(fd, st);
  if (fd < 0)
    return errno == ENOENT ? Outcome{Request::Changed, ENOENT} : Outcome{Request::Read, errno};
  attrs = {st.st_mode,
           st.st_uid,
           st.st_gid,
           {st.st_dev, st.st_ino, 0},
           static_cast<std::uint64_t>(st.st_size)};
  return {};
}

Outcome read_at(int fd, std::uint64_t pos, std::span<std::uint8_t> into, std::size_t& got) {
  ssize_t n;
  do {
    n = ::pread(fd, into.data(), into.size(), static_cast<off_t>(pos));
  } while (n < 0 && errno == EINTR);
  got = n > 0 ? static_cast<std::size_t>(n) : 0;
  return n < 0 ? Outcome{Request::Read, errno} : Outcome{};
}

int check_writable(int dir, const std::string& leaf) {
  return ::faccessat(dir, leaf.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

bool identity_at(int dir, const std::string& leaf, state::FileId& id) {
  struct stat there {};
  if (::fstatat(dir, leaf.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) return false;
  id = {there.st_dev, there.st_ino, 0};
  return true;
}

void close_program_file(int fd) { ::close(fd); }

std::string describe_error(int err) { return std::strerror(err); }

bool is_full(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }

}  // namespace selfupdate
