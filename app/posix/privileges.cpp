// A copy of the program with the set-user-ID or set-group-ID bit, run by
// another user, would act with its owner's rights: F9 would read any file
// the owner may read into the document (and Esc store it in the program
// file, which everyone may read), and F6 would create files as the owner
// wherever the owner may write. The program has no use for such rights and
// no way to use them safely, so it does not start.
#include "app/posix/privileges.h"

#include <sys/auxv.h>
#include <unistd.h>

#include <string>

namespace app {

void refuse_borrowed_rights(const std::string& program) {
  // AT_SECURE is the kernel's own word that the program was started with
  // rights its caller does not have: set-ID bits and file capabilities
  // alike.
  const bool set_id = ::getuid() != ::geteuid() || ::getgid() != ::getegid();
  if (!set_id && ::getauxval(AT_SECURE) == 0) return;
  // Without a set-ID bit, the rights come from the file's capabilities.
  const std::string line =
      program + (set_id ? ": refusing to run set-user-ID or set-group-ID, with its owner's rights\n"
                        : ": refusing to run with file capabilities, with rights that are not the "
                          "user's own\n");
  // Nothing of the C library's streams, and no exit handlers: the line, and
  // the end.
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
  ::_exit(1);
}

}  // namespace app
