// Test support for the text exchange: a fixture that runs each test in a
// fresh temporary directory of its own with the program file "/x/lisero"
// (so the document text file is lisero.TXT and the backup lisero.BAK), file
// helpers, the bars as code page 437 bytes, and children that run a part of
// a test as an unprivileged user or under a resource limit.
#pragma once

#include <sys/types.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "console/run_end.h"
#include "console/test_support.h"

namespace exchange::testing {

// What a child runs as. The tests often run as root (CI does), and root
// opens a read-only file for writing and writes into a read-only
// directory, so cases that need the permissions to count drop to the user
// and group 65534 (nobody).
enum class As { Caller, Unprivileged };

class ExchangeTest : public console::testing::ConsoleTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the program on the keys. The run ends at the end of the script
  // (code MemoryDevice::kScriptEnded, the screen as it was at the last
  // wait), or however the program ends it.
  console::RunEnded run(std::initializer_list<std::string_view> names);

  // Runs body in a forked child and gives back its exit status: 0 when the
  // child's checks passed. The child's failures are printed where they
  // happen. As::Unprivileged hands the directory and its files to nobody
  // first and then drops to that user, when the test runs as root.
  int in_child(As as, const std::function<void()>& body);

  // Row 1 or row 25, columns 1 to 79, as code page 437 bytes.
  static std::string bar(int row);
  // text filled with blanks to 79 columns, as a bar shows it.
  static std::string padded(std::string_view text);

  std::string dir;

 private:
  std::string old_cwd_;
};

// A file's bytes, or "<missing>" when there is none.
std::string read_file(const std::string& name);
void write_file(const std::string& name, std::string_view bytes, mode_t mode = 0644);
bool exists(const std::string& name);

// A file of n lines, each ended by CR LF: the title line, then "File line
// 001", "File line 002" ...
std::string numbered_file(int lines, std::string_view title = "File title");

// The texts on the status line that the dump and the load tests both meet,
// for the program file /x/lisero, in code page 437.
inline const std::string NOT_FOUND = " \xAF\xAF\xCD\xCD\xAF File Not Found: lisero.TXT, Press \"ENTER\".";
inline const std::string PROMPT =
    " lisero.TXT: F6:Dump Text, F9:Load Text (79 X 276),        F1:Switch, Esc:Exit ";

}  // namespace exchange::testing
