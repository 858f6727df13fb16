// The existence test and the file requests the text exchange relies on:
// what FILEOF takes for a file that exists, and a rename that never
// replaces.
#include "exchange/file_request.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "exchange/file_of.h"
#include "test_support/directory_fixture.h"
#include "test_support/files.h"

namespace exchange {
namespace {

// Each row gives an errno value, the kind of access and the number expected from dos_error. Access
// changes the answer for EIO alone: 161 on a read, 160 on a write or any other request. EXDEV and
// EINVAL have no case of their own and so stand for the default, 162.
TEST(FileRequestErrors, DosNumbersFromErrno) {
  struct Case {
    int err;
    Access access;
    int number;
  };
  const Case cases[] = {
      {ENOENT, Access::Other, 2},       {ENOTDIR, Access::Other, 3},
      {ENAMETOOLONG, Access::Other, 3}, {ELOOP, Access::Other, 3},
      {EMFILE, Access::Other, 4},       {ENFILE, Access::Other, 4},
      {EACCES, Access::Other, 5},       {EPERM, Access::Other, 5},
      {EEXIST, Access::Other, 5},       {EISDIR, Access::Other, 5},
      {ETXTBSY, Access::Other, 5},      {EBUSY, Access::Other, 5},
      {EBADF, Access::Other, 6},        {ENOSPC, Access::Write, 101},
      {EDQUOT, Access::Write, 101},     {EFBIG, Access::Write, 101},
      {EROFS, Access::Write, 150},      {ENXIO, Access::Other, 152},
      {ENODEV, Access::Other, 152},     {ENOMEDIUM, Access::Read, 152},
      {EIO, Access::Read, 161},         {EIO, Access::Write, 160},
      {EIO, Access::Other, 160},        {EXDEV, Access::Other, 162},
      {EINVAL, Access::Read, 162},
  };
  for (const auto& c : cases) EXPECT_EQ(dos_error(c.err, c.access), c.number) << "errno " << c.err;
}

using test_support::As;
using test_support::exists;
using test_support::read_file;
using test_support::write_file;

class FileRequests : public test_support::DirectoryTest {
 protected:
  // Static, so that the captureless lambda run by in_child can call it without a fixture object.
  static bool fileof(std::string_view name) { return FILEOF(record::ShortString<255>::of(name)); }
};

TEST_F(FileRequests, FileofIsTrueOnlyForAFileItCouldOpenForReadingAndWriting) {
  write_file("plain.txt", "x");
  ASSERT_EQ(::mkdir("a.dir", 0755), 0);
  ASSERT_EQ(::symlink("plain.txt", "link.txt"), 0);
  // The link itself exists, but an open follows it to a name that does not, so the answer below
  // must be false.
  ASSERT_EQ(::symlink("nowhere.txt", "dangling.txt"), 0);
  EXPECT_TRUE(fileof("plain.txt"));
  EXPECT_TRUE(fileof("link.txt"));
  EXPECT_FALSE(fileof("missing.txt"));
  EXPECT_FALSE(fileof("a.dir"));
  EXPECT_FALSE(fileof("dangling.txt"));
  EXPECT_FALSE(fileof("no.dir/plain.txt"));
  EXPECT_EQ(read_file("plain.txt"), "x") << "no byte is read or written";
  // An empty name asks the system nothing: a call would have set errno.
  errno = 0;
  EXPECT_FALSE(fileof(""));
  EXPECT_EQ(errno, 0);
}

TEST_F(FileRequests, FileofIsFalseForAReadOnlyFile) {
  write_file("ro.txt", "x", 0444);
  write_file("rw.txt", "x", 0644);
  // Root passes the permission bits and could open a 0444 file for writing, so the check runs as
  // an unprivileged user. The 0644 file shows that the false answer comes from the mode and not
  // from the change of user.
  EXPECT_EQ(in_child(As::Unprivileged,
                     [] {
                       EXPECT_FALSE(fileof("ro.txt"));
                       EXPECT_TRUE(fileof("rw.txt"));
                     }),
            0);
}

TEST_F(FileRequests, RenameNeverReplaces) {
  write_file("a.txt", "A");
  write_file("b.txt", "B");
  // The existing target gives EEXIST, hence 5. The second call goes straight to the link fallback,
  // which rename_file reaches only on EINVAL, ENOSYS or EPERM and which a newer kernel would leave
  // untested here.
  EXPECT_EQ(rename_file("a.txt", "b.txt"), 5);
  EXPECT_EQ(rename_by_link("a.txt", "b.txt"), 5);
  EXPECT_EQ(read_file("a.txt"), "A");
  EXPECT_EQ(read_file("b.txt"), "B");

  EXPECT_EQ(rename_file("a.txt", "c.txt"), 0);
  EXPECT_FALSE(exists("a.txt"));
  EXPECT_EQ(read_file("c.txt"), "A");
  EXPECT_EQ(rename_by_link("c.txt", "d.txt"), 0);
  EXPECT_FALSE(exists("c.txt"));
  EXPECT_EQ(read_file("d.txt"), "A");
  EXPECT_EQ(rename_file("missing.txt", "e.txt"), 2);
  // may_remove answers true for a name it cannot lstat, so it is link that fails with ENOENT and
  // gives 2.
  EXPECT_EQ(rename_by_link("missing.txt", "e.txt"), 2);
}

TEST_F(FileRequests, DeleteAndCreateAnswerDosNumbers) {
  EXPECT_EQ(delete_file("missing.txt"), 2);
  // A missing directory is ENOENT and gives 2, like a missing file; only a path that runs through
  // a plain file is ENOTDIR and gives 3.
  EXPECT_EQ(delete_file("no.dir/x"), 2);
  write_file("file", "x");
  EXPECT_EQ(delete_file("file/x"), 3) << "a path through a file";
  int fd = -1;
  EXPECT_EQ(create_file("no.dir/x", fd), 2);
  ASSERT_EQ(::mkdir("a.dir", 0755), 0);
  EXPECT_EQ(create_file("a.dir", fd), 5);
  ASSERT_EQ(create_file("new.txt", fd), 0);
  // The length 3 leaves out the literal's closing zero. A result of 0 means that all three bytes
  // were taken; a partial write would give SHORT_WRITE.
  EXPECT_EQ(write_block(fd, {reinterpret_cast<const std::uint8_t*>("abc"), 3}), 0);
  EXPECT_EQ(close_file(fd), 0);
  EXPECT_EQ(read_file("new.txt"), "abc");
  struct stat st {};
  ASSERT_EQ(::stat("new.txt", &st), 0);
  // umask can be read only by setting it, so it is set to 0 and put back at once. With a mask of
  // 022 the file must have mode 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "mode 0666 less the umask";
}

// A FIFO without a writer must not hold the program in open(2), where no
// key reaches it: it reads as an empty file, and a create on it fails.
TEST_F(FileRequests, OpensNeverWaitForAFifo) {
  ASSERT_EQ(::mkfifo("fifo", 0644), 0);
  int fd = -1;
  ASSERT_EQ(open_existing("fifo", OpenMode::Read, fd), 0);
  std::uint8_t block[16];
  // Starts at a value the read cannot give, so that the 0 below proves read_block set it.
  std::size_t got = 99;
  EXPECT_EQ(read_block(fd, block, got), 0);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(close_file(fd), 0);
  // O_EXCL makes the open fail with EEXIST because the name is taken, whatever kind of file it is.
  EXPECT_EQ(create_file("fifo", fd), 5) << "a FIFO is no new file";
  EXPECT_TRUE(fileof("fifo"));
}

}  // namespace
}  // namespace exchange
