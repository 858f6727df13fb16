// The text exchange's file requests: a thin layer of system calls (POSIX,
// or Windows: exchange/windows/) that answers each request with 0 or the
// DOS error number of its failure. A file is an int: a file descriptor, or
// a Windows handle as its 32 significant bits.
//
// The caller either examines the number itself (an existence test, a create
// whose failure is a message) or hands it to `check`, which ends the run
// with the run-time error stop when it is not 0. Names are whole,
// NUL-terminated paths: any cutting to a short string's capacity happens
// before a name reaches this layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "exchange/runtime_error.h"
#include "record/record.h"

namespace exchange {

// A write that the system took only in part. Disk full, a file-size limit
// and a quota all end up here or in ENOSPC, EFBIG and EDQUOT, which give the
// same number.
constexpr int SHORT_WRITE = 101;

// Ends the run with the run-time error stop at `where` unless error is 0.
inline void stop_on_error(int error, Site where) {
  if (error != 0) RUNERROR(error, where);
}

// A short string's text as the system takes a name: its characters and a
// zero byte.
template <std::size_t N>
struct SystemName {
  char text[N + 1];
  explicit SystemName(const record::ShortString<N>& name) {
    const auto v = name.view();
    std::memcpy(text, v.data(), v.size());
    text[v.size()] = '\0';
  }
};

enum class OpenMode { Read, ReadWrite };

// Opens an existing file. A directory is refused as the original system
// refuses it (error 5), also for reading, where Linux would open it and fail
// only at the first read.
int open_existing(const char* name, OpenMode mode, int& fd);

// Opens an existing regular file for reading and gives its size at the
// open. Anything else under the name (a FIFO, a device, a directory) is
// refused with error 5, before a byte of it is read.
int open_regular(const char* name, int& fd, std::uint64_t& size);

// Creates a new file for writing: a regular file (on POSIX with mode 0666
// less the umask). Anything already there under the name, a file, a link (even one
// that leads nowhere), a FIFO, is left as it is, and the create fails with
// error 5: a file that the caller could not rename out of the way is never
// cut to length 0, and a link never makes the program write elsewhere.
int create_file(const char* name, int& fd);

// Reads up to into.size() bytes; got is 0 at the end of the file.
int read_block(int fd, std::span<std::uint8_t> into, std::size_t& got);

// Writes all of bytes in one call. A call that takes fewer bytes than it was
// given is a failure (SHORT_WRITE), as a full disk is on the original system.
int write_block(int fd, std::span<const std::uint8_t> bytes);

// Closes fd. The descriptor is gone afterwards whatever the outcome.
int close_file(int fd);

// Removes a file.
int delete_file(const char* name);

// Whether the user may take the name away from its directory (delete or
// rename it). Only a directory with the sticky bit (mode 1777, as /tmp)
// says no where its write permission says yes: there only the file's
// owner, the directory's owner and the superuser may.
bool may_remove(const char* name);

// Gives a file a new name, never replacing a file that has the new name
// already: that fails with error 5 (access denied), as on the original
// system.
int rename_file(const char* from, const char* to);

// The way rename_file goes on a file system that cannot rename without
// replacing: a second link under the new name, then the old name removed.
int rename_by_link(const char* from, const char* to);

}  // namespace exchange
