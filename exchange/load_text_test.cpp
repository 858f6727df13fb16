// The text load through the pager's F1 prompt: the document that a file
// gives (every slot of the line store, MAXENT, UPDATED, KBKEY and the
// screen), the warning for more than 277 lines and the key pressed there, a
// file that cannot be opened, and a read that fails.
#include "exchange/load_text.h"

#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "console/memory_device.h"
#include "exchange/text_file.h"
#include "state/state.h"
#include "test_support/directory_fixture.h"
#include "test_support/documents.h"
#include "test_support/files.h"
#include "test_support/screen_rows.h"
#include "test_support/status_texts.h"
#include "viewer/pager.h"

namespace exchange {
namespace {

using namespace std::string_literals;
using console::MemoryDevice;
using test_support::As;
using test_support::bar;
using test_support::END_TEXT;
using test_support::MID_TEXT;
using test_support::NOT_FOUND;
using test_support::numbered_file;
using test_support::numbered_file_lines;
using test_support::padded;
using test_support::PROMPT;
using test_support::read_file;
using test_support::TOP_TEXT;
using test_support::write_file;

const std::string LOADING = " \xAF\xAF\xCD\xCD\xAF Loading Text From: lisero.TXT";
const std::string TEXT_LOST = " \xAF\xAF\xCD\xCD\xAF Warning: Text may be lost!  Press \"ENTER\".";

class Load : public test_support::DirectoryTest {
 protected:
  void SetUp() override {
    DirectoryTest::SetUp();
    test_support::load_numbered_document(184);
  }

  // Every slot: the lines read, then empty slots up to blank_to, then the
  // old document's lines (blank_to -1: the load did not happen) or, after
  // a load, empty slots; every byte after a line's length is 00h.
  void expect_slots(const std::vector<std::string>& lines, int blank_to) {
    const std::vector<std::string> old = test_support::numbered_lines(record::LINECOUNT);
    for (int i = 0; i < record::LINECOUNT; ++i) {
      const std::string want = i < static_cast<int>(lines.size())
                                   ? lines[static_cast<std::size_t>(i)]
                               : i <= blank_to || state::UPDATED ? ""
                                                                 : old[static_cast<std::size_t>(i)];
      const record::Line& slot = record::TXTEQU[i];
      if (slot.view() != want) {
        ADD_FAILURE() << "slot " << i << " holds \"" << slot.view() << "\", not \"" << want << "\"";
        return;
      }
      for (std::size_t k = slot.size(); state::UPDATED && k < record::Line::capacity; ++k) {
        if (slot.chars[k] != 0) {
          ADD_FAILURE() << "slot " << i << " keeps byte " << k << " of an earlier line";
          return;
        }
      }
    }
  }
};

struct Loaded {
  const char* what;
  std::string file;
  std::vector<std::string> lines;  // the slots filled from the file
  int maxent;
  int blank_to;  // the last slot made empty by the load (-1 for none)
  bool warning;
};

TEST_F(Load, TheDocumentAFileGives) {
  const std::string c100 = std::string(79, 'a') + std::string(21, 'b');
  std::string after_1a =
      "T\r\none\r\n\x1A"
      "two\r\n";
  after_1a += numbered_file(300);
  const Loaded cases[] = {
      {"0 lines", "", {}, 23, 23, false},
      {"1 line", "Only a title\r\n", {"Only a title"}, 23, 23, false},
      {"24 lines", numbered_file(24), numbered_file_lines(24), 23, -1, false},
      {"25 lines", numbered_file(25), numbered_file_lines(25), 24, 46, false},
      {"185 lines", numbered_file(185), numbered_file_lines(185), 184, -1, false},
      {"277 lines", numbered_file(277), numbered_file_lines(277), 276, -1, false},
      {"278 lines", numbered_file(278), numbered_file_lines(277), 276, -1, true},
      {"277 lines and one more CR LF", numbered_file(277) + "\r\n", numbered_file_lines(277), 276,
       -1, true},
      {"LF-only line ends: one line", "T\nline\nline\n", {"T\nline\nline\n"}, 23, 23, false},
      {"CR alone ends a line", "T\rone\rtwo", {"T", "one", "two"}, 23, 23, false},
      {"1Ah in the middle ends the document", after_1a, {"T", "one"}, 23, 23, false},
      {"a last line without CR LF", "T\r\nlast", {"T", "last"}, 23, 23, false},
      {"a 100-character line",
       "T\r\n" + c100 + "\r\nnext\r\n",
       {"T", c100.substr(0, 79), "next"},
       23,
       23,
       false},
      {"NUL and tab are kept", "T\r\na\0b\tc \r\n"s, {"T", "a\0b\tc "s}, 23, 23, false},
      {"30 lines over 185: nothing of the old lines stays", numbered_file(30),
       numbered_file_lines(30), 29, 46, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    write_file("lisero.TXT", c.file);
    keys({"F1", "F9"});
    if (c.warning) keys({"Enter"});
    const auto ended = viewer::run_program(device);
    EXPECT_EQ(ended.code, MemoryDevice::kScriptEnded);
    expect_slots(c.lines, c.blank_to);
    EXPECT_EQ(record::MAXENT, c.maxent);
    EXPECT_TRUE(state::UPDATED);
    EXPECT_EQ(state::KBKEY, c.warning ? console::ENTK : console::FNK9);
    EXPECT_EQ(state::SEX, 1);
    // The new document from its first page; its title on row 1 where it
    // holds no control byte that the console would act on.
    if (!c.lines.empty() && c.lines[0].find('\n') == std::string::npos) {
      EXPECT_EQ(bar(1), padded(c.lines[0]));
    }
    EXPECT_EQ(bar(25), padded(c.maxent == 23 ? END_TEXT : TOP_TEXT));
    EXPECT_EQ(read_file("lisero.TXT"), c.file) << "the file is only read";
  }
}

TEST_F(Load, StepsAfterReadingLeaveMaxentAndKex) {
  struct Case {
    int kex;
    int maxent;
    int kex_after;
  };
  const Case cases[] = {{-1, 23, 23},    {0, 23, 23},    {23, 23, 23},    {24, 24, 46},
                        {46, 46, 46},    {47, 47, 69},   {184, 184, 184}, {253, 253, 253},
                        {254, 254, 276}, {276, 276, 276}};
  for (const auto& c : cases) {
    record::Line slots[record::LINECOUNT];
    for (auto& s : slots) s = "old line of a longer draft";
    for (int i = 0; i <= c.kex; ++i) slots[i] = "new";  // as the read leaves them
    const LoadEnd end = finish_load(slots, static_cast<std::int16_t>(c.kex));
    EXPECT_EQ(end.maxent, c.maxent) << "after " << c.kex;
    EXPECT_EQ(end.kex, c.kex_after) << "after " << c.kex;
    for (int i = 0; i < record::LINECOUNT; ++i) {
      const record::Line& slot = slots[i];
      EXPECT_EQ(slot.view(), i <= c.kex ? "new" : "") << "slot " << i << " after " << c.kex;
      for (std::size_t k = slot.size(); k < record::Line::capacity; ++k)
        ASSERT_EQ(slot.chars[k], 0) << "slot " << i << " byte " << k << " after " << c.kex;
    }
  }
}

TEST_F(Load, ShowsItsStatusOverTheOldTitleAndLeavesKexAtTheLastSlot) {
  write_file("lisero.TXT", numbered_file(25));
  state::TMPPATH = "lisero.TXT";
  state::KBKEY = console::FNK9;
  LOADTEXT();
  EXPECT_EQ(bar(25), padded(LOADING));
  EXPECT_EQ(bar(1), padded("Numbered document")) << "drawn before the lines were read";
  EXPECT_EQ(state::KEX, 46);
  EXPECT_EQ(record::MAXENT, 24);
  EXPECT_EQ(state::KBKEY, console::FNK9);
}

// The warning comes after every line was read, over the new title; the key
// pressed there steers the prompt.
TEST_F(Load, TheWarningAndTheKeyPressedThere) {
  struct Case {
    const char* what;
    std::initializer_list<std::string_view> keys;
    int code;
    int sex;
    std::string status;
  };
  const Case cases[] = {
      {"the warning waits for a key",
       {"PgDn", "F1", "F9"},
       MemoryDevice::kScriptEnded,
       24,
       TEXT_LOST},
      {"F9 there: the first page",
       {"PgDn", "F1", "F9", "F9"},
       MemoryDevice::kScriptEnded,
       1,
       TOP_TEXT},
      {"Enter there: the old position",
       {"PgDn", "F1", "F9", "Enter"},
       MemoryDevice::kScriptEnded,
       24,
       MID_TEXT},
      {"F6 there: the old position",
       {"PgDn", "F1", "F9", "F6"},
       MemoryDevice::kScriptEnded,
       24,
       MID_TEXT},
      {"another key: the prompt again",
       {"PgDn", "F1", "F9", "x"},
       MemoryDevice::kScriptEnded,
       24,
       PROMPT},
      {"Ctrl-C there ends the run at once", {"PgDn", "F1", "F9", "C-c"}, 0, 24, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    write_file("lisero.TXT", numbered_file(278, "Long file"));
    keys(c.keys);
    const auto ended = viewer::run_program(device);
    EXPECT_EQ(ended.code, c.code);
    EXPECT_EQ(state::SEX, c.sex);
    EXPECT_EQ(record::TXTEQU[0].view(), "Long file");
    EXPECT_EQ(record::TXTEQU[276].view(), "File line 276");
    if (!c.status.empty()) {
      EXPECT_EQ(bar(25), padded(c.status));
      EXPECT_EQ(bar(1), padded("Long file"));
    } else {
      EXPECT_FALSE(device.program_screen) << "Ctrl-C gives the screen back";
    }
  }
}

TEST_F(Load, CtrlCTypedDuringTheLoadEndsTheRunThere) {
  // A file far longer than the document: its reading would go on for every
  // block of it. Ctrl-C typed meanwhile ends the run at the next block, as it
  // would at the next key read: the user's screen back, exit code 0, and
  // nothing of the file taken.
  std::string long_file = numbered_file(278, "Long file");
  long_file.append(4 << 20, 'x');
  write_file("lisero.TXT", long_file);
  keys({"F1", "F9"});
  device.push_typed_ahead(console::plain(3));
  device.push(console::plain(27));
  const auto ended = viewer::run_program(device);
  EXPECT_EQ(ended.code, 0);
  EXPECT_FALSE(device.program_screen) << "Ctrl-C gives the screen back";
  EXPECT_EQ(device.keys_left(), 1u) << "the Esc behind it is never read";
  EXPECT_FALSE(state::UPDATED);
  EXPECT_NE(record::TXTEQU[276].view(), "File line 276") << "the load stopped early";
}

TEST_F(Load, AFileThatCannotBeOpenedLeavesTheDocumentAndForcesEnter) {
  // What stands under the name: nothing, or what is no regular file.
  enum class There { Nothing, Directory, Fifo, Device };
  struct Case {
    const char* what;
    There there;
    std::initializer_list<std::string_view> keys_at_message;
    std::string status;
  };
  const Case cases[] = {
      {"no file: the message", There::Nothing, {}, NOT_FOUND},
      {"Esc there does not end the run", There::Nothing, {"Esc"}, MID_TEXT},
      {"F9 there does not load again", There::Nothing, {"F9"}, MID_TEXT},
      {"a directory of that name", There::Directory, {}, NOT_FOUND},
      {"a FIFO of that name", There::Fifo, {}, NOT_FOUND},
      {"a link to a device", There::Device, {}, NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    switch (c.there) {
      case There::Nothing: break;
      case There::Directory: ASSERT_EQ(::mkdir("lisero.TXT", 0755), 0); break;
      case There::Fifo: ASSERT_EQ(::mkfifo("lisero.TXT", 0644), 0); break;
      case There::Device: ASSERT_EQ(::symlink("/dev/null", "lisero.TXT"), 0); break;
    }
    keys({"PgDn", "F1", "F9"});
    keys(c.keys_at_message);
    const auto ended = viewer::run_program(device);
    EXPECT_EQ(ended.code, MemoryDevice::kScriptEnded);
    EXPECT_EQ(bar(25), padded(c.status));
    EXPECT_EQ(bar(1), padded("Numbered document"));
    EXPECT_EQ(state::SEX, 24) << "the position stays";
    EXPECT_EQ(record::MAXENT, 184);
    EXPECT_FALSE(state::UPDATED);
    expect_slots({}, -1);
    if (c.keys_at_message.size() > 0) {
      EXPECT_EQ(state::KBKEY, console::ENTK);
    }
  }
}

TEST_F(Load, AReadOnlyFileLoads) {
  write_file("lisero.TXT", "Read-only\r\nline 1\r\n", 0444);
  EXPECT_EQ(in_child(As::Unprivileged,
                     [&] {
                       const auto ended = run({"F1", "C"});
                       EXPECT_EQ(ended.code, MemoryDevice::kScriptEnded);
                       expect_slots({"Read-only", "line 1"}, 23);
                       EXPECT_EQ(record::MAXENT, 23);
                       EXPECT_TRUE(state::UPDATED);
                     }),
            0);
}

// Makes every read(2) of a whole block of the text stream fail with EIO,
// for the rest of the (child) process.
void fail_block_reads() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_read, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TextFile::BLOCK, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  ASSERT_EQ(::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0), 0);
  ASSERT_EQ(::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program), 0);
}

// A read that fails is the run-time error stop: here the first end test
// reads from a file whose every read fails with EIO, a read fault.
TEST_F(Load, AFailingReadEndsTheRun) {
  write_file("lisero.TXT", numbered_file(30));
  EXPECT_EQ(in_child(As::Caller,
                     [&] {
                       fail_block_reads();
                       const auto ended = run({"F1", "F9", "Esc"});
                       EXPECT_EQ(ended.code, 161);
                       EXPECT_EQ(ended.shell_text, "Runtime error 161 at 1000:0110.\r\n");
                       EXPECT_TRUE(device.program_screen) << "the user's screen is not given back";
                       EXPECT_EQ(bar(25), padded(LOADING));
                       EXPECT_EQ(bar(1), padded("Numbered document"));
                       EXPECT_FALSE(state::UPDATED);
                       EXPECT_EQ(record::MAXENT, 184);
                     }),
            0);
}

// Ctrl-Break (a terminating signal) during a load ends the run there, as at
// a key read: a file of any length holds the run no longer than a block.
// Nothing of the file reaches the document.
TEST_F(Load, ABreakDuringTheLoadEndsTheRunThere) {
  write_file("lisero.TXT", numbered_file(300));
  keys({"F1", "F9"});
  device.push_break();
  const auto ended = viewer::run_program(device);
  EXPECT_EQ(ended.code, 255);
  EXPECT_EQ(ended.shell_text, "^C\r\n");
  EXPECT_FALSE(state::UPDATED);
  EXPECT_EQ(record::MAXENT, 184);
  expect_slots({}, -1);
}

}  // namespace
}  // namespace exchange
