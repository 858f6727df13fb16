// The command line: the options as a table, the program's name as it was
// started, the printed document, the version, the licences and the help
// byte for byte in UTF-8 and ASCII, a terminal type that cannot move the
// cursor, and output that cannot be written. --load through real files is
// tested in load_document_test.cpp.
#include "viewer/command_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "exchange/load_text.h"
#include "record/record.h"
#include "state/state.h"
#include "test_support/console_fixture.h"
#include "test_support/documents.h"
#include "test_support/environment.h"
#include "test_support/files.h"
#include "test_support/outputs.h"
#include "test_support/pty.h"

namespace viewer {
namespace {

using namespace std::string_literals;
using test_support::contents;
using test_support::Outputs;

// One row of the option table: args and terminal go into parse_command_line, the other fields are
// the Command expected back. Rows are filled in by position, so the order of the fields is part of
// the table; the last two have defaults, and a row that expects neither an encoding nor translit
// leaves them out.
struct Parse {
  // Views into string literals, which live as long as the program, so a row owns none of its text.
  std::vector<std::string_view> args;
  bool terminal;
  Action action;
  std::string file;
  std::string error;
  std::optional<exchange::Encoding> encoding = std::nullopt;
  bool translit = false;
};

// Shared by the five rows in which --load ends up without a usable file: nothing after it, an
// empty name, or only "--". The rows wrap it in std::string because a string_view does not convert
// to one by itself.
constexpr std::string_view NEEDS_FILE = "--load needs a FILE (- for standard input)";
constexpr auto UTF8 = exchange::Encoding::Utf8;
constexpr auto CP437 = exchange::Encoding::Cp437;
constexpr auto CP1252 = exchange::Encoding::Cp1252;
constexpr auto LATIN1 = exchange::Encoding::Latin1;

// Each row is parsed on its own. "--l" fails because --load and --license both begin with it,
// while "--lo" and "--li" each fit one option. A lone "--" after --load is stepped over ("--load
// -- -x.md" gives "-x.md"), yet "--load=--" names a file "--", and "--load --print" takes
// "--print" as the file.
TEST(CommandLine, ParsesTheOptions) {
  // A Usage row expects an empty file, no encoding and no translit even where the arguments had
  // named them: "--load a b" must not hand back "a". A new row for a wrong command line has to
  // keep to that.
  const Parse cases[] = {
      {{}, true, Action::View, "", ""},
      {{}, false, Action::Print, "", ""},
      {{"--"}, true, Action::View, "", ""},
      {{"--"}, false, Action::Print, "", ""},
      // Each option in its short and long form, and by a unique prefix.
      {{"--print"}, true, Action::Print, "", ""},
      {{"-p"}, true, Action::Print, "", ""},
      {{"--pr"}, true, Action::Print, "", ""},
      {{"--help"}, false, Action::Help, "", ""},
      {{"-h"}, false, Action::Help, "", ""},
      {{"--hel"}, false, Action::Help, "", ""},
      {{"--version"}, true, Action::Version, "", ""},
      {{"-V"}, true, Action::Version, "", ""},
      {{"--v"}, true, Action::Version, "", ""},
      {{"--license"}, true, Action::License, "", ""},
      {{"--li"}, true, Action::License, "", ""},
      {{"--source"}, false, Action::Source, "", ""},
      {{"--so"}, false, Action::Source, "", ""},
      {{"--print", "--"}, true, Action::Print, "", ""},
      // The file of --load, in every form; a file that starts with a dash.
      {{"--load", "notes.md"}, true, Action::Load, "notes.md", ""},
      {{"--load=notes.md"}, true, Action::Load, "notes.md", ""},
      {{"-l", "notes.md"}, true, Action::Load, "notes.md", ""},
      {{"-lnotes.md"}, true, Action::Load, "notes.md", ""},
      {{"--lo", "notes.md"}, true, Action::Load, "notes.md", ""},
      {{"--load", "-"}, false, Action::Load, "-", ""},
      {{"--load", "--", "-x.md"}, true, Action::Load, "-x.md", ""},
      {{"-l", "--", "-x.md"}, true, Action::Load, "-x.md", ""},
      {{"--load", "-x.md"}, true, Action::Load, "-x.md", ""},
      {{"--load=-x.md"}, true, Action::Load, "-x.md", ""},
      {{"--load=--"}, true, Action::Load, "--", ""},
      {{"--load", "--print"}, true, Action::Load, "--print", ""},
      {{"--load", "notes.md", "--encoding", "cp437"}, true, Action::Load, "notes.md", "", CP437},
      {{"--encoding=utf-8", "-l", "notes.md"}, true, Action::Load, "notes.md", "", UTF8},
      // Wrong command lines.
      {{"--load"}, true, Action::Usage, "", std::string(NEEDS_FILE)},
      {{"-l"}, true, Action::Usage, "", std::string(NEEDS_FILE)},
      {{"--load="}, true, Action::Usage, "", std::string(NEEDS_FILE)},
      {{"--load", ""}, true, Action::Usage, "", std::string(NEEDS_FILE)},
      {{"--load", "--"}, true, Action::Usage, "", std::string(NEEDS_FILE)},
      {{"--frobnicate"}, true, Action::Usage, "", "unknown argument '--frobnicate'"},
      {{"--frobnicate=x"}, true, Action::Usage, "", "unknown argument '--frobnicate=x'"},
      {{"-x"}, true, Action::Usage, "", "unknown argument '-x'"},
      {{"-px"}, true, Action::Usage, "", "unknown argument '-x'"},
      {{"notes.md"}, true, Action::Usage, "", "unknown argument 'notes.md'"},
      {{""}, true, Action::Usage, "", "unknown argument ''"},
      {{"--", "--help"}, true, Action::Usage, "", "unknown argument '--help'"},
      {{"--l", "x"}, true, Action::Usage, "", "'--l' is ambiguous: --load or --license"},
      {{"--help=yes"}, true, Action::Usage, "", "--help takes no value"},
      {{"--source"},
       true,
       Action::Usage,
       "",
       "--source writes a tar.xz archive: send it to a file (--source > lisero-source.tar.xz)"},
      {{"--print", "--help"},
       true,
       Action::Usage,
       "",
       "one option at a time: '--help' is one too many"},
      {{"-pV"}, true, Action::Usage, "", "one option at a time: '-V' is one too many"},
      {{"--load", "a", "b"}, true, Action::Usage, "", "unknown argument 'b'"},
      {{"--load", "a", "--load", "b"},
       true,
       Action::Usage,
       "",
       "one option at a time: '--load' is one too many"},
      {{"--load", "old.txt", "--encoding", "cp437"}, true, Action::Load, "old.txt", "", CP437},
      {{"--encoding", "utf-8", "--load", "-"}, true, Action::Load, "-", "", UTF8},
      {{"--load=a", "--encoding=cp437"}, true, Action::Load, "a", "", CP437},
      {{"--enc=cp437", "-la"}, true, Action::Load, "a", "", CP437},
      {{"--load", "a", "--encoding", "cp1252"}, true, Action::Load, "a", "", CP1252},
      {{"--load", "a", "--encoding", "windows-1252"}, true, Action::Load, "a", "", CP1252},
      {{"--load", "a", "--encoding", "latin1"}, true, Action::Load, "a", "", LATIN1},
      {{"--load", "a", "--translit"}, true, Action::Load, "a", "", std::nullopt, true},
      {{"--tr", "--encoding=cp1252", "-la"}, true, Action::Load, "a", "", CP1252, true},
      {{"--load", "a", "--encoding"},
       true,
       Action::Usage,
       "",
       "--encoding needs utf-8, cp437, cp1252 (windows-1252) or latin1"},
      {{"--load", "a", "--encoding", "utf-8", "--encoding", "cp437"},
       true,
       Action::Usage,
       "",
       "one option at a time: '--encoding' is one too many"},
      {{"--load", "a", "--encoding", "latin-9"},
       true,
       Action::Usage,
       "",
       "--encoding takes utf-8, cp437, cp1252 (windows-1252) or latin1, not 'latin-9'"},
      {{"--load", "a", "--translit", "--translit"},
       true,
       Action::Usage,
       "",
       "one option at a time: '--translit' is one too many"},
      {{"--print", "--translit"}, true, Action::Usage, "", "--translit goes with --load FILE"},
      {{"--print", "--encoding", "cp437"},
       true,
       Action::Usage,
       "",
       "--encoding goes with --load FILE"},
      {{"--encoding", "cp437"}, true, Action::Usage, "", "--encoding goes with --load FILE"},
      // A name that would be a terminal command is quoted, never sent.
      {{"--no\x1b]0;X\a"}, true, Action::Usage, "", "unknown argument $'--no\\e]0;X\\x07'"},
  };
  // The checks are EXPECT, not ASSERT, so one wrong row does not hide the rows after it.
  for (const auto& c : cases) {
    const Command got = parse_command_line(c.args, c.terminal);
    // The arguments printed as text, added to each check, since the line number of a failure is
    // the same for every row.
    const std::string name = ::testing::PrintToString(c.args);
    EXPECT_EQ(got.action, c.action) << name;
    EXPECT_EQ(got.file, c.file) << name;
    EXPECT_EQ(got.error, c.error) << name;
    // Two optionals are equal when both are empty or both hold the same value, so a row without an
    // encoding fails if the parser fills one in.
    EXPECT_EQ(got.encoding, c.encoding) << name;
    EXPECT_EQ(got.translit, c.translit) << name;
  }
}

// "dir/" has nothing after its last slash and falls back to "lisero", as the empty string does. A
// blank needs only plain quotes, while control bytes bring the $'...' form, with ESC as \e and BEL
// as \x07.
TEST(CommandLine, NamesItselfAsStarted) {
  EXPECT_EQ(program_name("./guide"), "guide");
  EXPECT_EQ(program_name("/usr/local/bin/lisero"), "lisero");
  EXPECT_EQ(program_name("guide"), "guide");
  EXPECT_EQ(program_name(""), "lisero");
  EXPECT_EQ(program_name("dir/"), "lisero");
  EXPECT_EQ(program_name("./my guide"), "'my guide'");
  EXPECT_EQ(program_name("./g\x1b]0;X\a"), "$'g\\e]0;X\\x07'");
}

// Runs a command with its output and errors caught in temporary files.
Outputs outputs_of(const Command& c) {
  // A temporary file is no terminal, so Print run through here takes the path for files and pipes;
  // printed_to_terminal covers the other one.
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  // The name "guide" is fixed here, and the expected usage and error texts below are written with
  // it.
  const int code = run_command(c, "guide", out, err);
  return {code, contents(out), contents(err)};
}

// The locale a command sees, taken from the environment as the program
// takes it; the C locale comes back at the end.
class InLocale {
 public:
  // LC_ALL outranks LC_CTYPE and LANG, so setting this one variable decides the locale whatever
  // the machine running the test has set.
  explicit InLocale(const char* name) {
    const char* old = std::getenv("LC_ALL");
    // Kept apart from the value because getenv tells an unset variable (null) from one set to the
    // empty string, and the destructor has to bring back the right one of the two.
    had_ = old != nullptr;
    // Copied before the variable is changed: the pointer from getenv may no longer hold the old
    // value afterwards.
    if (had_) old_ = old;
    test_support::set_environment("LC_ALL", name);
  }
  ~InLocale() {
    if (had_) {
      test_support::set_environment("LC_ALL", old_.c_str());
    } else {
      test_support::set_environment("LC_ALL", nullptr);
    }
    // Restoring the variable does not undo a setlocale made meanwhile, as the locale belongs to
    // the whole process. Without this line a later test would start in the locale of this one.
    std::setlocale(LC_CTYPE, "C");
  }

 private:
  bool had_ = false;
  std::string old_;
};

// What --print writes to a terminal: a pseudo-terminal in raw mode, read
// back from its other side.
std::string printed_to_terminal() {
  // Raw mode matters for the comparison: a terminal's usual output processing would turn each "\n"
  // into "\r\n", and the text read back would not match the expected one.
  const test_support::Pty pty(25, 80, test_support::PtyMode::Raw);
  // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
  // function that returns a string.
  EXPECT_TRUE(pty.ok());
  // The stream gets its own duplicate of the descriptor, so the fclose below closes only that one
  // and pty.slave stays open while the other side is read.
  std::FILE* out = ::fdopen(::dup(pty.slave), "w");
  std::FILE* err = std::tmpfile();
  EXPECT_EQ(run_command({Action::Print, {}, {}, {}}, "guide", out, err), 0);
  // Closing writes out whatever the stream still buffers, so it has to come before the read.
  std::fclose(out);
  return pty.read_all(100);
}

class Commands : public test_support::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    // The title is in code page 437 bytes: C9 CD BB are the double-line corner, bar and corner,
    // and 01 is the smiling face, which the tests expect as U+2554, U+2550, U+2557 and U+263A.
    test_support::load_numbered_document(23, "Title \xC9\xCD\xBB \x01");
    // Byte 82 is the e with an acute accent in code page 437. The two blanks at the end show that
    // printing keeps trailing blanks.
    record::TXTEQU[5] = "caf\x82  ";
    // One line past the 23 that were loaded. It must not show up in the output, and the exact
    // comparisons below would fail if it did.
    record::TXTEQU[24] = "beyond MAXENT";
  }
};

TEST_F(Commands, PrintsTheTitleAndEveryLineAsText) {
  const std::vector<std::string> lines = test_support::numbered_lines(24);
  std::string body;
  for (int i = 1; i <= 23; ++i)
    body += (i == 5 ? "CAFE" : lines[static_cast<std::size_t>(i)]) + "\n";
  const auto with = [&](const std::string& title, const std::string& cafe) {
    std::string s = title + "\n" + body;
    s.replace(s.find("CAFE"), 4, cafe);
    return s;
  };
  {
    InLocale utf8("C.UTF-8");
    const Outputs o = outputs_of({Action::Print, {}, {}, {}});
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.out, with("Title \u2554\u2550\u2557 \u263A", "caf\u00e9  "));
    EXPECT_EQ(o.err, "");
  }
  {
    // A file or a pipe gets UTF-8 whatever the locale, so that the text
    // loads back as it was; only a terminal that cannot show UTF-8 gets
    // the stand-ins.
    InLocale ascii("C");
    // The same expectation as in the UTF-8 locale above: the temporary file is no terminal, so the
    // C locale changes nothing.
    const Outputs o = outputs_of({Action::Print, {}, {}, {}});
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.out, with("Title \u2554\u2550\u2557 \u263A", "caf\u00e9  "));
    EXPECT_EQ(printed_to_terminal(), with("Title +-+ o", "cafe  "));
  }
  {
    InLocale utf8("C.UTF-8");
    EXPECT_EQ(printed_to_terminal(), with("Title \u2554\u2550\u2557 \u263A", "caf\u00e9  "));
  }
}

TEST_F(Commands, TellsTheVersionTheLicenceAndTheTitle) {
  InLocale utf8("C.UTF-8");
  const Outputs o = outputs_of({Action::Version, {}, {}, {}});
  EXPECT_EQ(o.code, 0);
  // The version is a macro that expands to a string literal, joined to its neighbours at compile
  // time. The document line carries the fixture's title, converted to UTF-8.
  EXPECT_EQ(o.out, "lisero " LISERO_TEST_VERSION
                   "\nCopyright (c) 2026 The lisero authors\n"
                   "License: MIT. Run with --license for the licences of the parts this program "
                   "carries.\n"
                   "Document: Title \u2554\u2550\u2557 \u263A\n"
                   "This is free software: you are free to change and redistribute it.\n"
                   "There is NO WARRANTY, to the extent permitted by law.\n");
}

// The source tree's NOTICE as a Linux program carries it: without the
// lines that begin with %%, nor the text from "%% for Windows" up to the
// next "%% for" line.
std::string linux_notice(const std::string& tree) {
  std::string kept;
  // Starts true, so text before the first "%% for" line is kept for every platform.
  bool keep = true;
  for (std::size_t at = 0; at < tree.size();) {
    // Gives the position after the line's "\n", or the end of the text where the last line has
    // none: for "ab\ncd" at 3, find gives npos, min(npos, 4) + 1 is 5, and the line is "cd".
    // size() - 1 cannot wrap, since the loop does not run on an empty text.
    const std::size_t end = std::min(tree.find('\n', at), tree.size() - 1) + 1;
    const std::string line = tree.substr(at, end - at);
    at = end;
    if (line.starts_with("%% for "))
      keep = line == "%% for all\n" || line == "%% for Linux\n";
    else if (keep && !line.starts_with("%%"))
      kept += line;
  }
  return kept;
}

// LICENSE and NOTICE as they stood in the source tree, with the build's
// lines on the libraries it linked in NOTICE's place for them: one part
// after another, each with its packages and Debian sources. Nothing of the
// Windows program's parts.
TEST_F(Commands, PrintsTheLicenceTextsAsTheyStoodInTheSourceTree) {
  const std::string license = test_support::read_file(LISERO_SOURCE_DIR "/LICENSE");
  const std::string notice = linux_notice(test_support::read_file(LISERO_SOURCE_DIR "/NOTICE"));
  ASSERT_FALSE(license.empty());
  // With a line end on both sides, so that only a line of its own matches and not a mention inside
  // a sentence.
  const std::string marker = "\n@BUILT_WITH@\n";
  const auto at = notice.find(marker);
  ASSERT_NE(at, std::string::npos);
  // at + 1 keeps the line end before the marker, and the next line starts at the marker's closing
  // line end. What the build put in therefore replaces just the 12 characters of @BUILT_WITH@.
  const std::string before = license + notice.substr(0, at + 1);
  const std::string after = notice.substr(at + marker.size() - 1);
  const Outputs o = outputs_of({Action::License, {}, {}, {}});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.err, "");
  // ASSERT, because the cut below takes the sizes of before and after off the output and means
  // nothing unless both are really there.
  ASSERT_TRUE(o.out.starts_with(before) && o.out.ends_with(after))
      << "not LICENSE and NOTICE byte for byte";
  const std::string built_with =
      o.out.substr(before.size(), o.out.size() - before.size() - after.size());
  // Moves forward past each heading found, so the parts must appear in this order and not merely
  // somewhere in the text.
  std::size_t from = 0;
  for (const char* part :
       {"- The GNU C Library\n", "- ncurses' terminal library\n", "- The GCC runtime\n"}) {
    const auto line = built_with.find(part, from);
    ASSERT_NE(line, std::string::npos) << part << " in\n" << built_with;
    from = line + std::strlen(part);
    // The line right after the heading must name a package; 12 is the length of "    package ".
    EXPECT_TRUE(built_with.compare(from, 12, "    package ") == 0) << built_with;
  }
  EXPECT_NE(built_with.find("    source  glibc "), std::string::npos) << built_with;
  EXPECT_NE(built_with.find("    source  ncurses "), std::string::npos) << built_with;
  EXPECT_NE(built_with.find("    source  gcc-"), std::string::npos) << built_with;
  // Searched in the whole output and not only in the build's part, so a "%%" line left in from
  // NOTICE is caught too.
  for (const char* windows : {"mingw", "winpthreads", "%%"})
    EXPECT_EQ(o.out.find(windows), std::string::npos) << windows;
}

const std::string USAGE =
    "Usage: guide [--print | --help | --version | --license | --source]\n"
    "       guide --load FILE [--encoding utf-8|cp437|cp1252|latin1] [--translit]\n";

TEST_F(Commands, HelpAndWrongArguments) {
  const Outputs help = outputs_of({Action::Help, {}, {}, {}});
  EXPECT_EQ(help.code, 0);
  EXPECT_TRUE(help.out.starts_with(USAGE)) << help.out;
  for (const char* option : {"-p, --print", "-l, --load FILE", "    --encoding E", "-h, --help",
                             "-V, --version", "    --license", "    --source"}) {
    // The line end and two blanks before the option, and the blank after it, make this match an
    // entry of the list and not a mention in the usage. Options without a short form carry four
    // more blanks, which puts their names under the other long ones.
    EXPECT_NE(help.out.find(std::string("\n  ") + option + " "), std::string::npos) << option;
  }
  // The keys close the help: four lines under their heading, and the one
  // for users of less.
  EXPECT_TRUE(help.out.ends_with(keys_help())) << help.out;
  // One heading, four lines of keys and the line for less users: 1 + 4 + 1 = 6 line ends.
  EXPECT_EQ(std::count(keys_help().begin(), keys_help().end(), '\n'), 6);
  EXPECT_TRUE(keys_help().ends_with(
      "\nFor less users: q does not quit here: Esc does; G goes to the first page.\n"));
  // Measures each line without its line end, in bytes, so a character outside ASCII would count
  // more than once. Text after the last line end would go unmeasured, but the help ends with one.
  for (std::size_t at = 0, end; (end = help.out.find('\n', at)) != std::string::npos; at = end + 1)
    EXPECT_LE(end - at, 79u) << help.out.substr(at, end - at);
  EXPECT_EQ(help.err, "");

  // The vector lives until the end of this whole expression, and Command holds its error as a
  // string of its own, so no view outlives its text.
  const Outputs wrong = outputs_of(parse_command_line(std::vector<std::string_view>{"-x"}, true));
  EXPECT_EQ(wrong.code, 2);
  EXPECT_EQ(wrong.out, "");
  EXPECT_EQ(wrong.err, "guide: unknown argument '-x'\n" + USAGE + "Try 'guide --help'.\n");
}

// An empty TERM gets the same answer as one that is not set. The value is quoted like any other
// name: ESC [2J, sent raw, would clear the very screen the message is meant for.
TEST(CommandLine, ATerminalTypeThatCannotMoveTheCursorIsAnsweredWithWhatWorks) {
  const std::string works =
      "guide needs a terminal that can move its cursor; try TERM=xterm, or guide --print\n";
  EXPECT_EQ(terminal_type_refusal("guide", "dumb"), "guide: TERM=dumb: " + works);
  EXPECT_EQ(terminal_type_refusal("guide", nullptr), "guide: TERM is not set: " + works);
  EXPECT_EQ(terminal_type_refusal("guide", ""), "guide: TERM is not set: " + works);
  EXPECT_EQ(terminal_type_refusal("guide", "a\x1b[2J"), "guide: TERM=$'a\\e[2J': " + works);
}

TEST_F(Commands, OutputThatCannotBeWrittenIsAnError) {
  // This Linux device opens normally and fails every write with ENOSPC. As stdio buffers, the
  // failure may show only when the stream is flushed, so run_command has to find it before it
  // gives its exit code and not leave it to the fclose here.
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  std::FILE* err = std::tmpfile();
  EXPECT_EQ(run_command({Action::Print, {}, {}, {}}, "guide", full, err), 1);
  std::fclose(full);
  // The reason is the C library's own text for ENOSPC, so the errno of the failed write must
  // survive until the message is made.
  EXPECT_EQ(contents(err), "guide: cannot write to standard output: No space left on device\n");
}

}  // namespace
}  // namespace viewer
