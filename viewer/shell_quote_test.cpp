// Shell quoting as a table: each form of the word, the bytes a terminal
// would act on spelt out, and every quoted word read back by the shell as
// the bytes it was made from.
#include "viewer/shell_quote.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace viewer {
namespace {

struct Case {
  std::string text;
  Quotes quotes;
  Shown shown;
  std::string want;
};

const Case CASES[] = {
    {"notes.md", Quotes::WhenNeeded, Shown::Utf8, "notes.md"},
    {"/srv/docs/guide-2_a,b:c@d%e+f=g", Quotes::WhenNeeded, Shown::Utf8,
     "/srv/docs/guide-2_a,b:c@d%e+f=g"},
    {"notes.md", Quotes::Always, Shown::Utf8, "'notes.md'"},
    {"", Quotes::WhenNeeded, Shown::Utf8, "''"},
    {"my notes.md", Quotes::WhenNeeded, Shown::Utf8, "'my notes.md'"},
    {"it's", Quotes::WhenNeeded, Shown::Utf8, "'it'\\''s'"},
    {"$HOME`x`\\*", Quotes::WhenNeeded, Shown::Utf8, "'$HOME`x`\\*'"},
    {"caf\u00e9.md", Quotes::WhenNeeded, Shown::Utf8, "caf\u00e9.md"},
    {"caf\u00e9.md", Quotes::WhenNeeded, Shown::Ascii, "$'caf\\xC3\\xA9.md'"},
    // What a terminal would take for commands: Esc, BEL, C1 controls,
    // broken UTF-8 and the invisible direction overrides.
    {"no\x1b]0;INJECTED\aSUCH", Quotes::WhenNeeded, Shown::Utf8, "$'no\\e]0;INJECTED\\x07SUCH'"},
    {"a\nb\tc\rd\x7f", Quotes::WhenNeeded, Shown::Utf8, "$'a\\nb\\tc\\rd\\x7F'"},
    {"\xc2\x9b"
     "31m",
     Quotes::WhenNeeded, Shown::Utf8, "$'\\xC2\\x9B31m'"},
    {"\x9b"
     "31m",
     Quotes::WhenNeeded, Shown::Utf8, "$'\\x9B31m'"},
    {"abc\u202egpj.exe", Quotes::WhenNeeded, Shown::Utf8, "$'abc\\xE2\\x80\\xAEgpj.exe'"},
    {"it's\x1b\\", Quotes::Always, Shown::Utf8, "$'it\\'s\\e\\\\'"},
};

// What bash prints for `printf %s WORD`: the bytes it reads WORD as.
std::string read_by_bash(const std::string& word) {
  int out[2];
  if (::pipe(out) != 0) return "(no pipe)";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    const std::string script = "printf %s " + word;
    ::execl("/bin/bash", "bash", "-c", script.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string got;
  char buf[256];
  ssize_t n;
  while ((n = ::read(out[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? got : "(bash failed)";
}

TEST(ShellQuote, EachFormAsTheShellWouldReadIt) {
  for (const auto& c : CASES) {
    EXPECT_EQ(shell_quote(c.text, c.quotes, c.shown), c.want) << c.want;
  }
}

TEST(ShellQuote, TheShellReadsBackTheSameBytes) {
  for (const auto& c : CASES) EXPECT_EQ(read_by_bash(c.want), c.text) << c.want;
}

}  // namespace
}  // namespace viewer
