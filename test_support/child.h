// Children for the parts of a test that must not run in the test process:
// a run as an unprivileged user, under a file-size limit or a system call
// filter, none of which can be undone.
//
// The tests often run as root (CI does), and root opens a read-only file
// for writing and writes into a read-only directory; the cases in which
// permissions must count drop to the user and group 65534 (nobody).
#pragma once

#include <functional>
#include <string>

namespace test_support {

// Runs body in a forked child and gives back how the child ended: 0 when
// its checks passed, 1 when one failed, 2 when body threw, 128 + the signal
// when a signal ended it. The child's failures are printed where they
// happen, with the child's own lines.
int in_child(const std::function<void()>& body);

// For a child: as root, become the user and group 65534; as anyone else,
// stay who you are, as that user has no extra rights anyway. Throws when
// the change fails.
void become_unprivileged();

// For a child running as root: hands dir and every name in it to the user
// and group 65534, so that the user whom become_unprivileged makes owns
// them. Throws when that fails; as anyone else does nothing.
void hand_to_unprivileged(const std::string& dir);

// For a child: files may grow to at most bytes; a write beyond falls short
// instead of raising SIGXFSZ. Throws when the limit cannot be set.
void limit_file_size(long bytes);

}  // namespace test_support
