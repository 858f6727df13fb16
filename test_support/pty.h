// A pseudo-terminal for the unit tests that need a real terminal: the
// terminal session, the terminal device and what --print writes to one.
// The test hands the slave side to the code under test and reads what it
// wrote from the master side.
#pragma once

#include <string>

namespace test_support {

enum class PtyMode {
  Cooked,  // the line discipline as a new terminal has it
  Raw,     // no processing: the bytes arrive as they were written
};

class Pty {
 public:
  // A pseudo-terminal of rows x cols; ok() says whether the system gave one.
  explicit Pty(unsigned short rows = 25, unsigned short cols = 80, PtyMode mode = PtyMode::Cooked);
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool ok() const { return master >= 0 && slave >= 0; }
  // What the slave side's writers have written by now: everything that
  // arrives until the master side has stayed quiet for quiet_ms.
  std::string read_all(int quiet_ms = 200) const;
  // Whether the terminal edits lines (ICANON), as a shell leaves it.
  bool canonical() const;

  int master = -1;
  int slave = -1;
};

}  // namespace test_support
