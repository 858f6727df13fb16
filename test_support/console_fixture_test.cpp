// The fixture itself: a test starts from a fresh run's globals whatever
// the test before it left, and the program directory a test opened is
// closed behind it.
#include "test_support/console_fixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "state/state.h"
#include "test_support/documents.h"
#include "test_support/files.h"
#include "test_support/program_image.h"

namespace test_support {
namespace {

// Adds nothing to ConsoleTest but a suite name; its SetUp and TearDown still run around each test,
// besides the restart in the middle.
class Fixture : public ConsoleTest {};

TEST_F(Fixture, RestartGivesAFreshRun) {
  // Copied as raw bytes before anything is changed, so that memcmp can compare the whole record
  // later.
  record::StoredData before;
  std::memcpy(&before, &record::STORED, sizeof before);
  load_numbered_document(30);
  state::SEX = 8;
  state::UPDATED = true;
  state::STATLINE = "left behind";
  state::TMPPATH = "OTHER.TXT";
  state::PROGRAMPATH = "/elsewhere/lisero";
  console::TEXTATTR = 0x4E;
  console::WRITE("left behind");
  keys({"x"});

  restart();

  EXPECT_EQ(std::memcmp(&record::STORED, &before, sizeof before), 0) << "the record as it was";
  EXPECT_EQ(state::SEX, 1);
  EXPECT_FALSE(state::UPDATED);
  EXPECT_EQ(state::STATLINE.size(), 0u);
  EXPECT_EQ(state::TMPPATH.size(), 0u);
  EXPECT_EQ(state::PROGRAMPATH, "");
  EXPECT_EQ(console::TEXTATTR, 0x07);
  // Comparing whole buffers checks glyphs and attributes at once: both the text written above and
  // its attribute 0x4E must be gone.
  console::VideoBuffer blank;
  blank.fill(0x07);
  EXPECT_TRUE(console::VIDEO == blank);
  EXPECT_EQ(console::WHEREX(), 1);
  EXPECT_EQ(console::WHEREY(), 1);
}

TEST_F(Fixture, ClosesTheProgramDirectoryTheTestOpened) {
  ScratchDir dir;
  write_file(dir.file("prog"), filler_image(100), 0755);
  use_program_file(dir.file("prog"));
  // The numbers are kept here because restart overwrites PROGRAMDIR, and the checks below need to
  // ask about the old descriptors.
  const int fd = state::PROGRAMDIR.fd;
  const int started = state::PROGRAMDIR.started;
  ASSERT_GE(fd, 0);
  ASSERT_GE(started, 0);

  restart();

  EXPECT_EQ(state::PROGRAMDIR.fd, -1);
  errno = 0;
  // F_GETFD only queries a descriptor, and EBADF means that the number is not open. This holds as
  // long as nothing opens a file between the restart and the check, since the system hands out
  // freed numbers again.
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "the directory is closed";
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(::fcntl(started, F_GETFD), -1) << "the started file is closed";
}

}  // namespace
}  // namespace test_support
