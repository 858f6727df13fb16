// Reading a file whole, on POSIX calls: a block at a time, with the
// caller's checkpoint between blocks, into memory that grows with the file
// however its size changes while it is read.
#include "selfupdate/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <new>

#include "state/posix/file_calls.h"

namespace selfupdate {
namespace {

// The largest file read whole: record offsets are signed 32-bit numbers,
// so no record could be placed in a larger one anyway.
constexpr std::size_t MAXFILE = INT32_MAX;

// Reads the open file fd whole and closes it.
Outcome read_open_file(int fd, std::vector<std::uint8_t>& bytes, FileAttributes& attrs,
                       const Checkpoint& between) {
  Outcome outcome = read_whole_descriptor(fd, bytes, attrs, between);
  const int closed = state::close_once(fd);
  if (outcome.ok() && closed != 0) outcome = {Request::Close, closed};
  return outcome;
}

}  // namespace

Outcome read_whole_descriptor(int fd, std::vector<std::uint8_t>& bytes, FileAttributes& attrs,
                              const Checkpoint& between) {
  Outcome outcome;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    outcome = {Request::Read, errno};
  } else if (!S_ISREG(st.st_mode)) {
    outcome = {Request::Open, ENOENT};
  } else {
    attrs = {st.st_mode,
             st.st_uid,
             st.st_gid,
             {st.st_dev, st.st_ino, 0},
             static_cast<std::uint64_t>(st.st_size)};
    try {
      // The size is a hint only: the loop reads until the end, wherever it
      // is by then. With room for one byte more than the size, a file that
      // kept its size is read to its size and a last read finds its end.
      std::size_t room = 65536;
      if (st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) < MAXFILE) {
        room = static_cast<std::size_t>(st.st_size) + 1;
      }
      bytes.resize(room);
      std::size_t have = 0;
      for (;;) {
        if (have == bytes.size()) {
          if (have > MAXFILE) {
            outcome = {Request::Read, ENOMEM};
            break;
          }
          bytes.resize(std::min(have * 2, MAXFILE + 1));
        }
        if (between) between();
        const ssize_t n = ::pread(fd, bytes.data() + have, std::min(bytes.size() - have, BLOCK),
                                  static_cast<off_t>(have));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          outcome = {Request::Read, errno};
          break;
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
      }
      bytes.resize(std::min(have, MAXFILE));
    } catch (const std::bad_alloc&) {
      outcome = {Request::Read, ENOMEM};
    }
  }
  return outcome;
}

Outcome read_whole_file(const std::string& path, std::vector<std::uint8_t>& bytes,
                        FileAttributes& attrs) {
  struct stat st {};
  const int fd = state::keep_if_regular(::open(path.c_str(), O_RDONLY | state::NEVER_WAIT), st);
  if (fd < 0) return {Request::Open, errno};
  return read_open_file(fd, bytes, attrs, {});
}

Outcome read_whole_file_at(int dir, const std::string& leaf, std::vector<std::uint8_t>& bytes,
                           FileAttributes& attrs, const Checkpoint& between) {
  struct stat st {};
  const int fd = state::open_regular_at(dir, leaf.c_str(), O_NOFOLLOW, st);
  if (fd < 0) return {Request::Open, errno};
  return read_open_file(fd, bytes, attrs, between);
}

}  // namespace selfupdate
