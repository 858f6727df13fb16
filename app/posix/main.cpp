// The program's entry point on POSIX systems: the standard descriptors
// held, the refusal of borrowed rights, then the run (app/run.h) on a
// stack large enough for it (own_stack.h).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "app/posix/own_stack.h"
#include "app/posix/privileges.h"
#include "app/run.h"
#include "viewer/command_line.h"

namespace {

// Descriptors 0 to 2 that the program was started without are taken by
// /dev/null before anything else is opened, so that no file the program
// opens becomes its standard input, output or error by chance. Standard
// input is held write-only and the others read-only, so that a read of a
// closed input, or a write to a closed output, still fails as it would
// have (EBADF), and every message gives the right reason.
void keep_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int held = ::open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_NOCTTY);
    // open takes the lowest free descriptor, which is fd; anything else
    // (no /dev/null) is given back, and fd stays closed as it came.
    if (held >= 0 && held != fd) ::close(held);
  }
}

}  // namespace

int main(int argc, char** argv) {
  keep_standard_descriptors();
  // The name as the program was started, for the lines that come before
  // the run.
  const std::string program = viewer::program_name(argc > 0 ? argv[0] : "");
  app::refuse_borrowed_rights(program);
  return app::run_with_enough_stack(app::run, argc, argv, program);
}
