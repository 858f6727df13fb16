// The program file as the write-back opens and checks it in its directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "selfupdate/file_replace.h"
#include "state/program_directory.h"

namespace selfupdate {

// Opens the file named leaf in the open directory dir for reading and gives
// its attributes. The open never waits and never goes through a link (a
// symbolic link; on Windows any reparse point): a link, or anything but a
// regular disk file, in leaf's place is not the program and fails as
// Changed with state::NO_SUCH_FILE, before a byte of it is read; a file
// that the user may run but not read (POSIX mode 0311) fails as Read.
Outcome open_program_file(int dir, const std::string& leaf, int& fd, FileAttributes& attrs);

// Reads up to into.size() bytes at pos of the open file fd, without moving
// any position that others share; got is the count delivered, less at the
// end of the file.
Outcome read_at(int fd, std::uint64_t pos, std::span<std::uint8_t> into, std::size_t& got);

// 0 when the user may write the file named leaf in dir itself (its mode for
// the user on POSIX, its read-only attribute on Windows), not only its
// directory; otherwise the system's error number.
int check_writable(int dir, const std::string& leaf);

// The identity of the file named leaf in dir, taken without following a
// link; false where the name holds nothing.
bool identity_at(int dir, const std::string& leaf, state::FileId& id);

// Closes a file that open_program_file opened.
void close_program_file(int fd);

// The system's own words for one of its error numbers, for a message
// (strerror; FormatMessageW on Windows), without a full stop at the end.
std::string describe_error(int err);

// Whether a system error number says that a write found no room: the disk
// or the user's quota is full, or the file would grow past the size the
// system allows.
bool is_full(int err);

}  // namespace selfupdate
