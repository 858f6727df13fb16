// The pseudo-terminal of the tests, from the system's openpty.
#include "test_support/pty.h"

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace test_support {

Pty::Pty(unsigned short rows, unsigned short cols, PtyMode mode) {
  winsize size{};
  size.ws_row = rows;
  size.ws_col = cols;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    // openpty failed: -1 in both makes ok() false and keeps the destructor from closing anything.
    master = slave = -1;
    return;
  }
  if (mode == PtyMode::Raw) {
    termios raw{};
    // cfmakeraw changes only some of the settings it is given, so it has to start from the slave's
    // current ones.
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
  }
}

Pty::~Pty() {
  if (master >= 0) close(master);
  if (slave >= 0) close(slave);
}

std::string Pty::read_all(int quiet_ms) const {
  std::string got;
  char buffer[4096];
  pollfd p{master, POLLIN, 0};
  // Each read starts the quiet_ms wait afresh, so steady output prolongs the call; a timeout (0)
  // or an error (-1) ends it.
  while (poll(&p, 1, quiet_ms) > 0) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

bool Pty::canonical() const {
  termios modes{};
  tcgetattr(slave, &modes);
  return (modes.c_lflag & ICANON) != 0;
}

}  // namespace test_support
