// The text dump through the pager's F1 prompt: the file byte for byte, the
// backup rotation, a file that cannot be created and the key pressed at its
// message, and the run-time error stops of the rotation and the writes.
#include "exchange/dump_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "console/memory_device.h"
#include "console/screen.h"
#include "state/state.h"
#include "test_support/child.h"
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
using test_support::exists;
using test_support::load_numbered_document;
using test_support::MID_TEXT;
using test_support::NOT_FOUND;
using test_support::numbered_document_file;
using test_support::padded;
using test_support::PROMPT;
using test_support::read_file;
using test_support::TOP_TEXT;
using test_support::write_file;

const std::string DUMPING = " \xAF\xAF\xCD\xCD\xAF Dumping Text To: lisero.TXT";
const std::string UNABLE = " \xAF\xAF\xCD\xCD\xAF Error: Unable to open: lisero.TXT";

// The record as the program file carries it, copied before any test can
// change it: the record is constant-initialised, so it is in place before
// this copy is made.
const record::StoredData STORED_AT_START = [] {
  record::StoredData d;
  std::memcpy(&d, &record::STORED, sizeof d);
  return d;
}();

class Dump : public test_support::DirectoryTest {
 protected:
  void SetUp() override {
    DirectoryTest::SetUp();
    load_numbered_document(184);
  }
};

TEST_F(Dump, TheStoredDocumentDumpsAs185Lines) {
  std::memcpy(&record::STORED, &STORED_AT_START, sizeof record::STORED);
  ASSERT_EQ(record::MAXENT, 184);
  const auto ended = run({"F1", "F6", "Esc"});
  EXPECT_EQ(ended.code, 0);
  const std::string file = read_file("lisero.TXT");
  std::string want;
  for (int i = 0; i <= 184; ++i) want += std::string(record::TXTEQU[i].view()) + "\r\n";
  EXPECT_EQ(file, want);
  std::size_t line_ends = 0;
  for (std::size_t at = file.find("\r\n"); at != std::string::npos; at = file.find("\r\n", at + 2))
    ++line_ends;
  EXPECT_EQ(line_ends, 185u);
  EXPECT_EQ(names(), std::vector<std::string>{"lisero.TXT"});
}

TEST_F(Dump, WritesTheTitleAndLines1ToMaxentByteForByte) {
  record::TXTEQU[0] = "Title with blanks   ";
  record::TXTEQU[1] = "";
  record::TXTEQU[2] = std::string(79, 'W');
  record::TXTEQU[3] = "tab\there nul\0 high\xB0\xDB\xFF"s;
  record::TXTEQU[4] = "cr\rinside";
  for (int i = 5; i <= 23; ++i) record::TXTEQU[i] = "";
  record::TXTEQU[24] = "past MAXENT";
  record::MAXENT = 23;
  state::TMPNAME = "lisero";
  state::TMPPATH = "lisero.TXT";
  state::KBKEY = console::FNK6;

  DUMPTEXT();

  std::string want = "Title with blanks   \r\n"s + "\r\n" + std::string(79, 'W') + "\r\n" +
                     "tab\there nul\0 high\xB0\xDB\xFF\r\n"s + "cr\rinside\r\n";
  for (int i = 5; i <= 23; ++i) want += "\r\n";
  EXPECT_EQ(read_file("lisero.TXT"), want);
  EXPECT_EQ(want.size(), 20u + 0 + 79 + 21 + 9 + 2 * 24) << "the lines and 2 bytes a line";
  EXPECT_EQ(state::KEX, 23) << "KEX ends at MAXENT";
  EXPECT_EQ(state::KBKEY, console::FNK6) << "unchanged";
  EXPECT_EQ(bar(25), padded(DUMPING)) << "the status stays until the caller redraws";
  EXPECT_EQ(bar(1), padded("Title with blanks"));
  EXPECT_EQ(record::MAXENT, 23);
  EXPECT_FALSE(state::UPDATED);
}

TEST_F(Dump, RotatesTheBackup) {
  struct Case {
    const char* what;
    bool txt_before;
    bool bak_before;
    std::string bak_after;
  };
  const Case cases[] = {
      {"no T, no B", false, false, "<missing>"},
      {"no T, B: B deleted", false, true, "<missing>"},
      {"T, no B: T becomes B", true, false, "old T"},
      {"T and B: B deleted, T becomes B", true, true, "old T"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    if (c.txt_before) write_file("lisero.TXT", "old T");
    if (c.bak_before) write_file("lisero.BAK", "old B");
    const auto ended = run({"F1", "F6"});
    EXPECT_EQ(ended.code, MemoryDevice::kScriptEnded);
    EXPECT_EQ(read_file("lisero.TXT"), numbered_document_file(184));
    EXPECT_EQ(read_file("lisero.BAK"), c.bak_after);
    EXPECT_EQ(state::KBKEY, console::FNK6);
    EXPECT_EQ(bar(25), padded(TOP_TEXT)) << "the prompt closed and the view is drawn again";
  }
}

TEST_F(Dump, TwoDumpsInARow) {
  write_file("lisero.TXT", "old T");
  write_file("lisero.BAK", "old B");
  const auto ended = run({"F1", "F6", "F1", "@"});
  EXPECT_EQ(ended.code, MemoryDevice::kScriptEnded);
  EXPECT_EQ(read_file("lisero.TXT"), numbered_document_file(184));
  EXPECT_EQ(read_file("lisero.BAK"), numbered_document_file(184)) << "the first dump's file";
  EXPECT_EQ(names(), (std::vector<std::string>{"lisero.BAK", "lisero.TXT"}));
}

TEST_F(Dump, DumpedAndLoadedBackIsTheSameDocument) {
  record::TXTEQU[7] = "blanks at the end   ";
  record::TXTEQU[8] = "";
  record::TXTEQU[9] = std::string(79, 'x');
  record::TXTEQU[10] = "\x01\x02\x7F\xFE\t\0"s;
  record::StoredData before;
  std::memcpy(&before, &record::STORED, sizeof before);
  const auto ended = run({"PgDn", "F1", "F6", "F1", "F9"});
  EXPECT_EQ(ended.code, MemoryDevice::kScriptEnded);
  EXPECT_TRUE(state::UPDATED);
  EXPECT_EQ(state::SEX, 1) << "the loaded document from its first page";
  EXPECT_EQ(record::MAXENT, 184);
  for (int i = 0; i <= 184; ++i)
    EXPECT_EQ(record::TXTEQU[i].view(), before.TXTEQU[i].view()) << "line " << i;
}

// NAME.TXT that the dump could not rotate out of the way: a link that
// leads nowhere, a file the user may write but not read. The create makes
// nothing through the link and cuts no file: the message, and every file as
// it was. A link to a file that FILEOF finds is rotated like a file: the
// link becomes NAME.BAK and the file it leads to is left alone.
TEST_F(Dump, NeverWritesThroughALinkNorCutsAFileItCouldNotRotate) {
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string status;
    std::string txt_after;  // "<link>" for the link as it was
    std::string bak_after;  // "<link>" for the link, now under this name
  };
  const Case cases[] = {
      {"a link that leads nowhere", [] { ASSERT_EQ(::symlink("elsewhere.txt", "lisero.TXT"), 0); },
       UNABLE, "<link>", "<missing>"},
      {"a file the user may only write", [] { write_file("lisero.TXT", "write-only text", 0200); },
       UNABLE, "<file>", "<missing>"},
      {"a link to a file",
       [] {
         write_file("elsewhere.txt", "the file it leads to");
         ASSERT_EQ(::symlink("elsewhere.txt", "lisero.TXT"), 0);
       },
       TOP_TEXT, numbered_document_file(184), "<link>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    c.make();
    EXPECT_EQ(in_child(As::Unprivileged,
                       [&] {
                         const auto ended = run({"F1", "F6"});
                         EXPECT_EQ(ended.code, MemoryDevice::kScriptEnded);
                         EXPECT_EQ(bar(25), padded(c.status));
                       }),
              0);
    std::error_code ec;
    const auto is_link = [&](const char* name) { return std::filesystem::is_symlink(name, ec); };
    if (c.txt_after == "<link>") {
      EXPECT_TRUE(is_link("lisero.TXT"));
    } else if (c.txt_after == "<file>") {
      ::chmod("lisero.TXT", 0600);
      EXPECT_EQ(read_file("lisero.TXT"), "write-only text");
    } else {
      EXPECT_FALSE(is_link("lisero.TXT"));
      EXPECT_EQ(read_file("lisero.TXT"), c.txt_after);
    }
    if (c.bak_after == "<link>") {
      EXPECT_TRUE(is_link("lisero.BAK"));
      EXPECT_EQ(read_file("elsewhere.txt"), "the file it leads to");
    } else {
      EXPECT_EQ(read_file("lisero.BAK"), c.bak_after);
      EXPECT_FALSE(is_link("lisero.BAK"));
    }
    if (c.txt_after == "<link>") {
      EXPECT_FALSE(exists("elsewhere.txt")) << "nothing made through the link";
    }
  }
}

// NAME.TXT a directory: FILEOF leaves it alone, the create fails with the
// message, and the key pressed there steers the prompt.
TEST_F(Dump, ACreateThatFailsShowsTheMessageAndTheKeyPressedThereCounts) {
  struct Case {
    const char* what;
    std::initializer_list<std::string_view> keys_at_message;
    int code;
    std::string status;
  };
  const Case cases[] = {
      {"the message waits for a key", {}, MemoryDevice::kScriptEnded, UNABLE},
      {"Enter closes the prompt", {"Enter"}, MemoryDevice::kScriptEnded, TOP_TEXT},
      {"F6 closes the prompt", {"F6"}, MemoryDevice::kScriptEnded, TOP_TEXT},
      {"F1 closes the prompt", {"F1"}, MemoryDevice::kScriptEnded, TOP_TEXT},
      {"another key shows the prompt again", {"x"}, MemoryDevice::kScriptEnded, PROMPT},
      {"F9 loads in the same pass", {"F9"}, MemoryDevice::kScriptEnded, NOT_FOUND},
      {"Esc ends the run", {"Esc"}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    ASSERT_EQ(::mkdir("lisero.TXT", 0755), 0);
    write_file("lisero.BAK", "old B");
    keys({"F1", "F6"});
    keys(c.keys_at_message);
    const auto ended = viewer::run_program(device);
    EXPECT_EQ(ended.code, c.code);
    if (!c.status.empty()) {
      EXPECT_EQ(bar(25), padded(c.status));
    }
    EXPECT_FALSE(exists("lisero.BAK")) << "the old backup was deleted before the create";
    EXPECT_TRUE(std::filesystem::is_directory("lisero.TXT"));
    EXPECT_TRUE(std::filesystem::is_empty("lisero.TXT")) << "no line is written";
    EXPECT_EQ(device.program_screen, c.code != 0) << "only Esc gives the screen back";
  }
}

// A read-only NAME.TXT keeps its name and its text; F9 at the message then
// loads it, in the same pass of the prompt.
TEST_F(Dump, AReadOnlyTextFileIsNotReplacedAndF9ThereLoadsIt) {
  write_file("lisero.TXT", "Read-only title\r\nread-only line 1\r\n", 0444);
  write_file("lisero.BAK", "old B");
  EXPECT_EQ(in_child(As::Unprivileged,
                     [&] {
                       const auto ended = run({"F1", "F6", "F9"});
                       EXPECT_EQ(ended.code, MemoryDevice::kScriptEnded);
                       EXPECT_EQ(read_file("lisero.TXT"),
                                 "Read-only title\r\nread-only line 1\r\n");
                       EXPECT_FALSE(exists("lisero.BAK"));
                       EXPECT_EQ(record::TXTEQU[0].view(), "Read-only title");
                       EXPECT_EQ(record::TXTEQU[1].view(), "read-only line 1");
                       EXPECT_EQ(record::MAXENT, 23);
                       EXPECT_TRUE(state::UPDATED);
                       EXPECT_EQ(state::KBKEY, console::FNK9);
                       EXPECT_EQ(bar(1), padded("Read-only title"));
                       EXPECT_EQ(bar(25), padded(END_TEXT));
                     }),
            0);
}

// The run-time error stops of the dump: the line for the shell, the code,
// the screen not given back, and the files as the failure left them.
struct Stop {
  const char* what;
  As as;
  long size_limit;  // RLIMIT_FSIZE, or 0 for none
  int maxent;       // of the numbered document
  std::string txt;  // before; "<missing>" for none
  std::string bak;
  mode_t bak_mode;
  mode_t dir_mode;
  std::string shell_text;
  std::string txt_after;  // "<prefix N>" for the first N bytes of the new file
  std::string bak_after;
};

TEST_F(Dump, RunTimeErrorStops) {
  const Stop cases[] = {
      {"disk full while writing the lines", As::Caller, 300, 184, "old T", "<missing>", 0644, 0755,
       "Runtime error 101 at 1000:0030.\r\n", "<prefix 300>", "old T"},
      {"disk full at the close", As::Caller, 200, 23, "old T", "old B", 0644, 0755,
       "Runtime error 101 at 1000:0040.\r\n", "<prefix 200>", "old T"},
      {"read-only backup: the rename refuses to replace it", As::Unprivileged, 0, 184, "old T",
       "old B", 0444, 0755, "Runtime error 005 at 1000:0020.\r\n", "old T", "old B"},
      {"read-only directory: the old backup cannot be deleted", As::Unprivileged, 0, 184, "old T",
       "old B", 0644, 0555, "Runtime error 005 at 1000:0010.\r\n", "old T", "old B"},
      {"read-only directory: the text file cannot be renamed", As::Unprivileged, 0, 184, "old T",
       "<missing>", 0644, 0555, "Runtime error 005 at 1000:0020.\r\n", "old T", "<missing>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    load_numbered_document(c.maxent);
    if (c.txt != "<missing>") write_file("lisero.TXT", c.txt);
    if (c.bak != "<missing>") write_file("lisero.BAK", c.bak, c.bak_mode);
    const int status = in_child(c.as, [&] {
      if (c.size_limit > 0) test_support::limit_file_size(c.size_limit);
      ASSERT_EQ(::chmod(".", c.dir_mode), 0);
      const auto ended = run({"F1", "F6", "Esc"});
      EXPECT_EQ(ended.code, std::stoi(c.shell_text.substr(14, 3)));
      EXPECT_EQ(ended.shell_text, c.shell_text);
      EXPECT_TRUE(device.program_screen) << "the user's screen is not given back";
      EXPECT_EQ(device.keys_left(), 1u) << "the run ended inside the dump";
      EXPECT_EQ(bar(25), padded(DUMPING));
      const std::string prefix = "<prefix ";
      if (c.txt_after.starts_with(prefix)) {
        const auto n = std::stoul(c.txt_after.substr(prefix.size()));
        EXPECT_EQ(read_file("lisero.TXT"), numbered_document_file(c.maxent).substr(0, n));
      } else {
        EXPECT_EQ(read_file("lisero.TXT"), c.txt_after);
      }
      EXPECT_EQ(read_file("lisero.BAK"), c.bak_after);
    });
    EXPECT_EQ(status, 0);
  }
}

// Nothing to rotate in a read-only directory: the create fails, which is
// the message and not a stop.
TEST_F(Dump, AReadOnlyDirectoryWithNothingToRotateGivesTheMessage) {
  EXPECT_EQ(in_child(As::Unprivileged,
                     [&] {
                       ASSERT_EQ(::chmod(".", 0555), 0);
                       const auto ended = run({"F1", "F6"});
                       EXPECT_EQ(ended.code, MemoryDevice::kScriptEnded);
                       EXPECT_EQ(bar(25), padded(UNABLE));
                       EXPECT_EQ(names(), std::vector<std::string>{});
                     }),
            0);
}

// Another user's NAME.TXT, open to everyone for reading and writing, in a
// directory with the sticky bit (mode 1777, as /tmp): the user may change
// the file but not move it away, nor take away a second link to it. It is
// left exactly as it is, with no NAME.BAK beside it, and the dump ends at
// the message, as for a file that the user may not change.
TEST_F(Dump, AnotherUsersTextFileInAStickyDirectoryIsLeftAsItIs) {
  if (::geteuid() != 0) GTEST_SKIP() << "making another user's file needs the superuser";
  write_file("lisero.TXT", "another user's text", 0666);
  struct stat before {};
  ASSERT_EQ(::stat(".", &before), 0);
  ASSERT_EQ(::chmod(".", 01777), 0);
  const int status = test_support::in_child([&] {
    test_support::become_unprivileged();
    const auto ended = run({"F1", "F6"});
    EXPECT_EQ(ended.code, MemoryDevice::kScriptEnded);
    EXPECT_EQ(bar(25), padded(UNABLE));
  });
  ::chmod(".", before.st_mode & 07777);
  EXPECT_EQ(status, 0) << "the child's checks";
  EXPECT_EQ(names(), std::vector<std::string>{"lisero.TXT"}) << "no NAME.BAK, no stray link";
  EXPECT_EQ(read_file("lisero.TXT"), "another user's text");
  struct stat txt {};
  ASSERT_EQ(::stat("lisero.TXT", &txt), 0);
  EXPECT_EQ(txt.st_nlink, 1u);
}

}  // namespace
}  // namespace exchange
