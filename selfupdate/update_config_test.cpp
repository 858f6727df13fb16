// The write-back through real files in a scratch directory: the program
// file replaced whole, and each way it can fail leaving the file exactly as
// it was and no copy behind.
#include "selfupdate/update_config.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "state/state.h"
#include "test_support/child.h"
#include "test_support/console_fixture.h"
#include "test_support/documents.h"
#include "test_support/files.h"
#include "test_support/program_image.h"

namespace selfupdate {
namespace {

using namespace test_support;

constexpr std::size_t RECORDAT = 9248;

const std::string BLANKS(80, ' ');
const std::string UPDATING_ROW =
    std::string(22, ' ') + "»»══» Updating Configuration «══««" + std::string(23, ' ');
const std::string WRITE_ERROR_ROW =
    "»»══» Write Error: Re-load from distribution disk! «" + std::string(27, ' ');

class UpdateConfig : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    load_numbered_document(30, "Loaded document");
    image_ = filler_image(40000);
    put_record(image_, RECORDAT, file_record(RECORDAT - 1));
    record::CONFIGOFFSET = static_cast<std::int32_t>(RECORDAT - 1);
    write_file(dir_.file("prog"), image_, 0751);
    use_program_file(dir_.file("prog"));
  }

  // The write-back; the end of the run if it ended it.
  static console::RunEnded write_back() { return run_end_of(UPDATECONFIG); }

  void expect_unchanged() {
    EXPECT_TRUE(read_image(state::PROGRAMPATH) == image_) << "the program file is as it was";
    EXPECT_EQ(dir_.names(), std::vector<std::string>{"prog"}) << "no copy left behind";
  }

  ScratchDir dir_;
  Image image_;
};

TEST_F(UpdateConfig, ReplacesTheProgramFileWhole) {
  ASSERT_GT(state::PROGRAMPATH.size(), 79u);
  struct stat before {};
  ASSERT_EQ(::stat(state::PROGRAMPATH.c_str(), &before), 0);

  EXPECT_EQ(write_back().code, -1) << "returned";

  EXPECT_TRUE(read_image(state::PROGRAMPATH) == expected_after_write_back(image_, RECORDAT));
  struct stat after {};
  ASSERT_EQ(::stat(state::PROGRAMPATH.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0751u) << "the mode is kept";
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_NE(after.st_ino, before.st_ino) << "a new file renamed into place, not a rewrite";
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"prog"}) << "no copy left behind";
  // The status line shows the progress text under the title line, and only
  // the short-string copy of the path is cut.
  EXPECT_EQ(row(1), "Loaded document" + std::string(65, ' '));
  EXPECT_EQ(row(25), UPDATING_ROW + " ");
  EXPECT_TRUE(device.last_shown == console::VIDEO) << "the progress text was shown at once";
  EXPECT_EQ(state::TMPPATH.view(), state::PROGRAMPATH.substr(0, 79));
}

TEST_F(UpdateConfig, RecordNotFoundEndsWith7AndTheConsoleLine) {
  image_[RECORDAT + 5] ^= 0x20;  // a damaged tag; KEYID behind it is too near the end
  write_file(state::PROGRAMPATH, image_, 0751);

  const console::RunEnded ended = write_back();

  EXPECT_EQ(ended.code, 7);
  EXPECT_EQ(ended.shell_text, "File corrupted: Re-load from distribution disk!\r\n");
  // The line starts on the block cell; the wrap and the line end scroll
  // the screen up twice.
  EXPECT_EQ(row(22), BLANKS);
  EXPECT_EQ(row(23), UPDATING_ROW + "F");
  EXPECT_EQ(row(24), "ile corrupted: Re-load from distribution disk!" + std::string(34, ' '));
  EXPECT_EQ(row(25), BLANKS);
  expect_unchanged();
}

// The started file's record lies where the search probes first, but the
// copy of the tag behind it (KEYID) is damaged: the record is not taken
// there, nor anywhere, and nothing is written.
TEST_F(UpdateConfig, ADamagedTagBehindTheRecordEndsWith7) {
  image_[RECORDAT + record::RECLEN + 5] ^= 0x20;
  write_file(state::PROGRAMPATH, image_, 0751);
  use_program_file(state::PROGRAMPATH);

  const console::RunEnded ended = write_back();

  EXPECT_EQ(ended.code, 7);
  EXPECT_EQ(ended.shell_text, "File corrupted: Re-load from distribution disk!\r\n");
  expect_unchanged();
}

struct MissingCase {
  const char* name;
  const char* leaf;  // nullptr: no path at all
  int code;
  const char* line;
};

// Cases print as their names in test listings.
void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }

class UpdateConfigPath : public UpdateConfig, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(UpdateConfigPath, StopsWithTheRunTimeError) {
  const MissingCase& c = GetParam();
  use_program_file(c.leaf ? dir_.file(c.leaf) : std::string());
  const console::RunEnded ended = write_back();
  EXPECT_EQ(ended.code, c.code);
  EXPECT_EQ(ended.shell_text, c.line);
  use_program_file(dir_.file("prog"));
  expect_unchanged();
}

const MissingCase kMissing[] = {
    {"EmptyPath", nullptr, 2, "Runtime error 002 at 2000:0010.\r\n"},
    {"NoSuchFile", "gone", 2, "Runtime error 002 at 2000:0010.\r\n"},
    {"NoSuchDirectory", "gone/prog", 2, "Runtime error 002 at 2000:0010.\r\n"},
    {"ThroughAFile", "prog/prog", 3, "Runtime error 003 at 2000:0010.\r\n"},
    // Never read: only a regular file is.
    {"ADirectory", ".", 2, "Runtime error 002 at 2000:0010.\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Table, UpdateConfigPath, ::testing::ValuesIn(kMissing),
                         [](const auto& test) { return std::string(test.param.name); });

// The run started from the program file; by the end of the run its name
// holds something else. Whatever it is, it is not replaced, and the run
// ends as an open of a file that is not there.
struct SwapCase {
  const char* name;
  std::function<void(const std::string& dir)> swap;
};

void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.name; }

class UpdateConfigSwap : public UpdateConfig, public ::testing::WithParamInterface<SwapCase> {};

TEST_P(UpdateConfigSwap, ReplacesOnlyTheFileThatWasStarted) {
  GetParam().swap(dir_.path());
  const Image there = read_image(state::PROGRAMPATH);

  const console::RunEnded ended = write_back();

  EXPECT_EQ(ended.code, 2);
  EXPECT_EQ(ended.shell_text, "Runtime error 002 at 2000:0010.\r\n");
  EXPECT_TRUE(read_image(state::PROGRAMPATH) == there) << "what stands there now is left alone";
}

const SwapCase kSwaps[] = {
    {"AnotherProgram",
     [](const std::string& dir) {
       Image other = read_image(dir + "/prog");
       other[100] ^= 1;
       std::filesystem::rename(dir + "/prog", dir + "/old");
       write_file(dir + "/prog", other, 0755);
     }},
    {"ALinkToTheStartedFile",
     [](const std::string& dir) {
       std::filesystem::rename(dir + "/prog", dir + "/old");
       std::filesystem::create_symlink("old", dir + "/prog");
     }},
    // The same bytes outside the record, but a record that no write-back
    // writes (its last line index 0).
    {"TheProgramWithARecordNoWriteBackWrites",
     [](const std::string& dir) {
       Image other = read_image(dir + "/prog");
       other[RECORDAT + 22223] = 0;
       other[RECORDAT + 22224] = 0;
       std::filesystem::rename(dir + "/prog", dir + "/old");
       write_file(dir + "/prog", other, 0755);
     }},
    {"Nothing",
     [](const std::string& dir) { std::filesystem::rename(dir + "/prog", dir + "/old"); }},
};

INSTANTIATE_TEST_SUITE_P(Table, UpdateConfigSwap, ::testing::ValuesIn(kSwaps),
                         [](const auto& test) { return std::string(test.param.name); });

// A FIFO (or a device) put in the program's place by the end of the run,
// with nobody at its other end: the write-back neither waits for a writer
// nor reads it, and ends as an open of a file that is not there. A child
// that is still waiting after a few seconds is ended by its alarm.
TEST_F(UpdateConfig, AFifoOrADeviceInTheProgramsPlaceIsError2AtOnce) {
  const std::string name = state::PROGRAMPATH;
  for (const char* what : {"fifo", "device"}) {
    SCOPED_TRACE(what);
    std::filesystem::rename(name, name + ".old");
    if (std::string(what) == "fifo") {
      ASSERT_EQ(::mkfifo(name.c_str(), 0755), 0);
    } else {
      std::filesystem::create_symlink("/dev/zero", name + ".zero");
      std::filesystem::rename(name + ".zero", name);
    }
    const int status = in_child([] {
      ::alarm(5);
      const console::RunEnded ended = write_back();
      EXPECT_EQ(ended.code, 2);
      EXPECT_EQ(ended.shell_text, "Runtime error 002 at 2000:0010.\r\n");
    });
    EXPECT_EQ(status, 0) << "the child's checks, or its alarm (142)";
    struct stat st {};
    ASSERT_EQ(::lstat(name.c_str(), &st), 0);
    EXPECT_TRUE(std::string(what) == "fifo" ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode));
    std::filesystem::remove(name);
    std::filesystem::rename(name + ".old", name);
  }
  expect_unchanged();
}

// The system ran the user's own copy through a link, and the link had led
// to another file of the same build (another user's document) by the time
// start-up followed it: that file is not the program that was started, and
// the write-back leaves it alone.
TEST_F(UpdateConfig, AFileALinkLedToAfterTheStartIsNotReplaced) {
  ScratchDir mine;
  write_file(mine.file("prog"), image_, 0755);
  const std::string exe = mine.file("exe");
  std::filesystem::create_symlink(std::filesystem::canonical(mine.file("prog")), exe);
  ::close(state::PROGRAMDIR.fd);
  ::close(state::PROGRAMDIR.started);
  state::PROGRAMDIR = state::open_program_directory(state::PROGRAMPATH, exe);

  const console::RunEnded ended = write_back();

  EXPECT_EQ(ended.code, 2);
  EXPECT_EQ(ended.shell_text, "Runtime error 002 at 2000:0010.\r\n");
  expect_unchanged();
  EXPECT_TRUE(read_image(mine.file("prog")) == image_);
}

// What killed write-backs of the program left behind (named as a copy of
// it, the user's, one link, older than a minute, the program's size, its
// bytes outside the record, a record as a write-back writes it) goes once
// a write-back's checks have passed; a file that only has such a name, of
// each kind that is not a copy, stays. A write-back that fails first
// removes nothing.
TEST_F(UpdateConfig, RemovesOnlyTheCopiesThatKilledWriteBacksLeft) {
  namespace fs = std::filesystem;
  const Image copy = expected_after_write_back(image_, RECORDAT);
  Image other_bytes = copy;
  other_bytes[100] ^= 1;
  Image bad_record = copy;
  bad_record[RECORDAT + 22223] = 0;  // MAXENTREC 0
  bad_record[RECORDAT + 22224] = 0;
  Image bad_offset = copy;
  bad_offset[RECORDAT + 22219] ^= 1;
  Image no_keyid = copy;
  no_keyid[RECORDAT + record::RECLEN + 3] ^= 1;
  Image longer = copy;
  longer.push_back(0);
  const bool root = ::geteuid() == 0;
  struct Left {
    const char* name;
    bool stays;
  };
  const Left left[] = {
      {".prog.Copy01", false}, {".prog.Copy02", false}, {".prog.Bytes1", true},
      {".prog.Recrd1", true},  {".prog.Offst1", true},  {".prog.Keyid1", true},
      {".prog.Short1", true},  {".prog.Longr1", true},  {".prog.Young1", true},
      {".prog.Twice1", true},  {".prog.Link01", true},  {".prog.Dir001", true},
      {".prog.Other1", root},  {".prog.bak", true},     {".prog.config", true},
      {".prog.backup", true},  {"prog.Copy03", true},   {".prog.Copy-4", true},
  };
  const auto make = [&] {
    write_file(dir_.file(".prog.Copy01"), copy, 0751);
    write_file(dir_.file(".prog.Copy02"), copy, 0600);
    write_file(dir_.file(".prog.Bytes1"), other_bytes, 0751);
    write_file(dir_.file(".prog.Recrd1"), bad_record, 0751);
    write_file(dir_.file(".prog.Offst1"), bad_offset, 0751);
    write_file(dir_.file(".prog.Keyid1"), no_keyid, 0751);
    write_file(dir_.file(".prog.Short1"), std::string_view("a copy"), 0600);
    write_file(dir_.file(".prog.Longr1"), longer, 0751);
    write_file(dir_.file(".prog.Young1"), copy, 0751);
    write_file(dir_.file(".prog.Twice1"), copy, 0751);
    fs::create_hard_link(dir_.file(".prog.Twice1"), dir_.file("twice"));
    fs::create_symlink(".prog.Copy01", dir_.file(".prog.Link01"));
    fs::create_directory(dir_.file(".prog.Dir001"));
    write_file(dir_.file(".prog.Other1"), copy, 0751);
    if (root) {
      ASSERT_EQ(::chown(dir_.file(".prog.Other1").c_str(), 65534, 65534), 0);
    }
    // Named as a copy is, but the user's own settings and backups.
    write_file(dir_.file(".prog.config"), std::string_view("colour=1\n"), 0600);
    write_file(dir_.file(".prog.backup"), std::string_view("notes of the user\n"), 0600);
    // Copies by their bytes, under names that no copy has.
    for (const char* name : {".prog.bak", "prog.Copy03", ".prog.Copy-4"})
      write_file(dir_.file(name), copy, 0751);
    const timespec old[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
    for (const Left& l : left) {
      if (std::string_view(l.name) != ".prog.Young1")
        ::utimensat(AT_FDCWD, dir_.file(l.name).c_str(), old, AT_SYMLINK_NOFOLLOW);
    }
  };
  make();

  // A write-back refused before it writes: everything stays.
  const Image there = image_;
  Image damaged = image_;
  damaged[RECORDAT + 5] ^= 0x20;
  write_file(state::PROGRAMPATH, damaged, 0751);
  use_program_file(state::PROGRAMPATH);
  EXPECT_EQ(write_back().code, 7);
  for (const Left& l : left) EXPECT_TRUE(exists(dir_.file(l.name))) << l.name << " after a failure";

  write_file(state::PROGRAMPATH, there, 0751);
  use_program_file(state::PROGRAMPATH);
  EXPECT_EQ(write_back().code, -1) << "returned";
  EXPECT_TRUE(read_image(state::PROGRAMPATH) == copy);
  for (const Left& l : left) EXPECT_EQ(exists(dir_.file(l.name)), l.stays) << l.name;
}

// A break (a signal) that arrives at any step of the write-back ends the
// run there as at a key: "^C", 255, and the program file as it was, with
// no copy left behind. The break comes on the n-th look for it, for every
// n up to the last look there is.
TEST_F(UpdateConfig, ABreakAtAnyStepEndsTheRunWithTheFileAsItWas) {
  int looks = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE(n);
    console::MemoryDevice breaking;
    breaking.break_at_look = n;
    console::start(breaking);
    const console::RunEnded ended = write_back();
    console::start(device);
    if (ended.code == -1) {
      looks = n - 1;
      break;
    }
    EXPECT_EQ(ended.code, 255);
    EXPECT_EQ(ended.shell_text, "^C\r\n");
    expect_unchanged();
    if (HasFailure() || n == 100) break;
  }
  EXPECT_GE(looks, 4) << "the write-back looks for a break between its steps";
  EXPECT_TRUE(read_image(state::PROGRAMPATH) == expected_after_write_back(image_, RECORDAT))
      << "the run without a break wrote the document";
}

// A device that does something at its n-th look for a break: at the last
// look of a write-back, the one between the copy's sync and its rename.
class LookingDevice : public console::MemoryDevice {
 public:
  bool break_pending() override {
    if (++looks == at && act) act();
    return MemoryDevice::break_pending();
  }
  int looks = 0;
  int at = 0;
  std::function<void()> act;
};

// The program file is swapped for another program, or for a link to the
// started file, inside the window between the write-back's read and its
// rename: the check just before the rename finds it out, the run ends with
// error 2, and what was swapped in stays as it is.
TEST_F(UpdateConfig, ASwapJustBeforeTheRenameIsFoundOut) {
  namespace fs = std::filesystem;
  const std::string name = state::PROGRAMPATH;
  // The looks of a write-back that nobody disturbs, counted on a copy.
  LookingDevice counting;
  console::start(counting);
  EXPECT_EQ(write_back().code, -1);
  const int last = counting.looks;
  ASSERT_GE(last, 2);
  write_file(name, image_, 0751);
  use_program_file(name);

  Image other = image_;
  other[100] ^= 1;
  const SwapCase swaps[] = {
      {"AnotherProgram",
       [&](const std::string&) {
         fs::rename(name, name + ".old");
         write_file(name, other, 0755);
       }},
      {"ALinkToTheStartedFile",
       [&](const std::string&) {
         fs::rename(name, name + ".old");
         fs::create_symlink("prog.old", name);
       }},
  };
  for (const SwapCase& swap : swaps) {
    SCOPED_TRACE(swap.name);
    LookingDevice swapping;
    swapping.at = last;
    bool hit = false;
    swapping.act = [&] {
      swap.swap(dir_.path());
      hit = true;
    };
    console::start(swapping);
    const console::RunEnded ended = write_back();
    console::start(device);
    EXPECT_TRUE(hit) << "the swap came at the write-back's last look";
    EXPECT_EQ(ended.code, 2);
    EXPECT_EQ(ended.shell_text, "Runtime error 002 at 2000:0010.\r\n");
    EXPECT_TRUE(read_image(name + ".old") == image_) << "the started file as it was";
    if (std::string_view(swap.name) == "AnotherProgram") {
      EXPECT_TRUE(read_image(name) == other) << "the other program as it was";
    } else {
      EXPECT_TRUE(fs::is_symlink(name)) << "the link as it was";
    }
    EXPECT_EQ(dir_.names(), (std::vector<std::string>{"prog", "prog.old"})) << "no copy left";
    fs::remove(name);
    fs::rename(name + ".old", name);
    use_program_file(name);
  }
}

// Another run of the same program wrote its document back first: the file
// at the name is new, but it is the same program with another record, and
// this run's write-back replaces it in turn (the last one wins).
TEST_F(UpdateConfig, ReplacesTheProgramAsAnotherRunWroteItBack) {
  Image theirs = image_;
  theirs[RECORDAT + 31] = 3;  // another title line
  const std::string name = state::PROGRAMPATH;
  std::filesystem::rename(name, name + ".old");
  write_file(name, theirs, 0751);

  EXPECT_EQ(write_back().code, -1) << "returned";
  EXPECT_TRUE(read_image(name) == expected_after_write_back(theirs, RECORDAT));
}

// The directory the run started in moved away, and a link to another
// directory with a program of the same name put in its place: the
// write-back goes to the started file in the moved directory, and the
// program that the path leads to now keeps its text.
TEST_F(UpdateConfig, WorksInTheDirectoryTheRunStartedIn) {
  namespace fs = std::filesystem;
  const fs::path started = dir_.path();
  const fs::path moved = started.parent_path() / "moved";
  const fs::path other = started.parent_path() / "other";
  fs::rename(started, moved);
  fs::create_directory(other);
  const Image others = filler_image(30000);
  write_file(other / "prog", others, 0755);
  fs::create_directory_symlink(other, started);

  EXPECT_EQ(write_back().code, -1) << "returned";

  EXPECT_TRUE(read_image(other / "prog") == others) << "the other program is untouched";
  EXPECT_TRUE(read_image(moved / "prog") == expected_after_write_back(image_, RECORDAT));
}

// A program file that the user may not write is refused before anything is
// made, even in a directory where the user could make the copy.
TEST_F(UpdateConfig, ReadOnlyProgramFileIsError5) {
  ::chmod(state::PROGRAMPATH.c_str(), 0444);
  const int status = in_child([] {
    become_unprivileged();
    const console::RunEnded ended = write_back();
    EXPECT_EQ(ended.code, 5);
    EXPECT_EQ(ended.shell_text, "Runtime error 005 at 2000:0010.\r\n");
  });
  EXPECT_EQ(status, 0) << "the child's checks";
  expect_unchanged();
}

// A writable program file in a directory where no new file can be made.
TEST_F(UpdateConfig, DirectoryWithoutRoomForTheCopyIsError5) {
  ::chmod(state::PROGRAMPATH.c_str(), 0666);
  ::chmod(dir_.path().c_str(), 0555);
  const int status = in_child([] {
    become_unprivileged();
    const console::RunEnded ended = write_back();
    EXPECT_EQ(ended.code, 5);
    EXPECT_EQ(ended.shell_text, "Runtime error 005 at 2000:0030.\r\n");
  });
  ::chmod(dir_.path().c_str(), 0777);
  EXPECT_EQ(status, 0) << "the child's checks";
  expect_unchanged();
}

// A file-size limit below the program's size: the copy's write falls
// short, the message waits for a key, and the run ends with 7; Ctrl-C at
// that key ends it with 0. Either way the copy is gone and the program
// file is as it was.
TEST_F(UpdateConfig, WriteFallingShortShowsTheWriteErrorAndEndsWith7) {
  keys({"x"});
  const int status = in_child([this] {
    limit_file_size(1000);
    const console::RunEnded ended = write_back();
    EXPECT_EQ(ended.code, 7);
    EXPECT_EQ(ended.shell_text, "");
    EXPECT_EQ(row(25), WRITE_ERROR_ROW + " ");
  });
  EXPECT_EQ(status, 0) << "the child's checks";
  expect_unchanged();
}

TEST_F(UpdateConfig, CtrlCAtTheWriteErrorEndsWith0) {
  keys({"C-c"});
  const int status = in_child([] {
    limit_file_size(1000);
    EXPECT_EQ(write_back().code, 0);
  });
  EXPECT_EQ(status, 0) << "the child's checks";
  expect_unchanged();
}

}  // namespace
}  // namespace selfupdate
