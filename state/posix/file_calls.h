// The POSIX file calls that the program directory, the whole-file read
// and replace and the program file's opens share: opening a file that the
// program reads without waiting and keeping it only when it is a regular
// file, and closing a descriptor once.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

namespace state {

// Opens never wait: a FIFO without a writer would hold the program in
// open(2) for ever, where no signal's flag is ever looked at. Regular files
// take no notice of O_NONBLOCK, and nothing else is read. No file opened
// so becomes the controlling terminal or outlives an exec.
constexpr int NEVER_WAIT = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// fd when it is a regular file, with its status in st; otherwise fd is
// closed and the answer is -1 with errno ENOENT for a file of another kind
// (or fstat's errno). A negative fd is handed back as it is.
int keep_if_regular(int fd, struct stat& st);

// openat(dir, name, O_RDONLY | NEVER_WAIT | flags) through keep_if_regular.
int open_regular_at(int dir, const char* name, int flags, struct stat& st);

// Closes fd, once: a close that a signal interrupts has still closed the
// descriptor on Linux, so it is not retried and counts as done. 0, or the
// errno of a close that failed.
int close_once(int fd);

}  // namespace state
