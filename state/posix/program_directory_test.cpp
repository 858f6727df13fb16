// The program file's directory as start-up opens it: paths of any length,
// a FIFO in the program's place, and the running file's word on which file
// was started.
#include "state/program_directory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "test_support/child.h"
#include "test_support/files.h"

namespace state {
namespace {

using namespace test_support;

struct stat stat_of(int fd) {
  struct stat st {};
  EXPECT_EQ(::fstat(fd, &st), 0);
  return st;
}

struct stat stat_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

std::string read_all(int fd) {
  std::string bytes(4096, '\0');
  const ssize_t n = ::pread(fd, bytes.data(), bytes.size(), 0);
  bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return bytes;
}

void close_all(const ProgramDirectory& program) {
  if (program.fd >= 0) ::close(program.fd);
  if (program.started >= 0) ::close(program.started);
}

// A directory more than 5000 bytes below the scratch directory, which no
// single system call takes by its whole path, with a program file in it.
TEST(ProgramDirectoryTest, OpensAPathOfAnyLength) {
  ScratchDir scratch;
  std::string path = scratch.path();
  int at = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(at, 0);
  for (int i = 0; i < 50; ++i) {
    const std::string name = "level" + std::to_string(i) + std::string(94, 'x');
    ASSERT_EQ(::mkdirat(at, name.c_str(), 0755), 0);
    const int next = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(at);
    ASSERT_GE(at = next, 0);
    path += "/" + name;
  }
  ASSERT_GT(path.size(), 5000u);
  const int file = ::openat(at, "prog", O_WRONLY | O_CREAT, 0755);
  ASSERT_EQ(::write(file, "program", 7), 7);
  const struct stat deepest = stat_of(at);
  const struct stat prog = stat_of(file);
  ::close(file);
  ::close(at);

  const int dir = open_directory(path, O_RDONLY);
  ASSERT_GE(dir, 0);
  EXPECT_EQ(stat_of(dir).st_ino, deepest.st_ino);
  ::close(dir);

  const ProgramDirectory program = open_program_directory(path + "/prog", "");
  EXPECT_GE(program.fd, 0);
  EXPECT_TRUE(program.identified);
  EXPECT_EQ(program.id.number, prog.st_ino);
  ASSERT_GE(program.started, 0);
  EXPECT_EQ(read_all(program.started), "program");
  close_all(program);
}

// Something else than a regular file under the program's name is neither
// waited for (a FIFO with no writer would hold the open for ever) nor held.
// A child that still waits after a few seconds is ended by its alarm.
TEST(ProgramDirectoryTest, AFifoInTheProgramsPlaceIsNeitherWaitedForNorHeld) {
  ScratchDir scratch;
  const std::string path = scratch.file("prog");
  ASSERT_EQ(::mkfifo(path.c_str(), 0755), 0);
  const int status = in_child([&] {
    ::alarm(5);
    const ProgramDirectory program = open_program_directory(path, "");
    EXPECT_GE(program.fd, 0);
    EXPECT_EQ(program.started, -1);
    EXPECT_FALSE(program.identified);
  });
  EXPECT_EQ(status, 0) << "the child's checks, or its alarm (142)";
}

// The running file, where the system names it, says which file was
// started. The stand-in for /proc/self/exe is a link whose text is the
// running file's path, as the system tells it.
TEST(ProgramDirectoryTest, TheRunningFileIsTheOneStarted) {
  ScratchDir scratch;
  const std::string here = std::filesystem::canonical(scratch.path()).string();
  write_file(scratch.file("prog"), "the other run's copy", 0755);
  const struct stat named = stat_of(scratch.file("prog"));
  // Another run's write-back renamed its copy over the name between the
  // start and the open: the running file has no name any more, and the
  // system tells its old one with " (deleted)".
  write_file(scratch.file("prog (deleted)"), "the running program", 0755);
  const struct stat running = stat_of(scratch.file("prog (deleted)"));
  const std::string exe = scratch.file("exe");
  std::filesystem::create_symlink(here + "/prog (deleted)", exe);

  const ProgramDirectory confirmed = open_program_directory(scratch.file("prog"), exe);
  EXPECT_FALSE(confirmed.elsewhere);
  EXPECT_TRUE(confirmed.identified);
  EXPECT_EQ(confirmed.id.number, running.st_ino);
  EXPECT_EQ(read_all(confirmed.started), "the running program");
  close_all(confirmed);

  // The same check made later, when it is first needed, comes to the same
  // file; it is made once.
  ProgramDirectory later = open_program_directory_unconfirmed(scratch.file("prog"), exe.c_str());
  EXPECT_EQ(later.id.number, named.st_ino);
  confirm_running(later);
  EXPECT_EQ(later.running, nullptr);
  EXPECT_TRUE(later.identified);
  EXPECT_EQ(later.id.number, running.st_ino);
  EXPECT_EQ(read_all(later.started), "the running program");
  const int held = later.started;
  confirm_running(later);
  EXPECT_EQ(later.started, held);
  close_all(later);

  // Where the system cannot name it, the file under the name is taken.
  const ProgramDirectory unconfirmed = open_program_directory(scratch.file("prog"), "");
  EXPECT_FALSE(unconfirmed.elsewhere);
  EXPECT_TRUE(unconfirmed.identified);
  EXPECT_EQ(unconfirmed.id.number, named.st_ino);
  EXPECT_EQ(read_all(unconfirmed.started), "the other run's copy");
  close_all(unconfirmed);
}

// A link followed at start-up that had moved on since the system ran the
// file it led to: the running file lies in another directory, or has
// another name in the same one, and the program is elsewhere.
TEST(ProgramDirectoryTest, ARunningFileOfAnotherPlaceIsElsewhere) {
  ScratchDir scratch;
  const std::string here = std::filesystem::canonical(scratch.path()).string();
  std::filesystem::create_directory(scratch.file("mine"));
  write_file(scratch.file("guide"), "another user's document", 0755);
  write_file(scratch.file("mine/guide"), "the running program", 0755);
  write_file(scratch.file("copy"), "the running program", 0755);
  for (const char* running : {"/mine/guide", "/copy", "/copy (deleted)"}) {
    SCOPED_TRACE(running);
    const std::string exe = scratch.file("exe");
    std::filesystem::remove(exe);
    std::filesystem::create_symlink(here + running, exe);
    if (std::string(running) == "/copy (deleted)")
      std::filesystem::rename(scratch.file("copy"), scratch.file("copy (deleted)"));
    const ProgramDirectory program = open_program_directory(scratch.file("guide"), exe);
    EXPECT_TRUE(program.elsewhere);
    close_all(program);
  }
}

}  // namespace
}  // namespace state
