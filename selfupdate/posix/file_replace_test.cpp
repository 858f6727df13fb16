// The whole-file replace, both ways of making the copy: the target replaced
// by a new file with its mode, and a copy that is discarded or cannot be
// renamed leaving nothing behind.
#include "selfupdate/file_replace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <span>
#include <string>

#include "test_support/files.h"
#include "test_support/program_image.h"

namespace selfupdate {

// The kinds print as their names in test listings and failures. The
// printer sits in the namespace of CopyKind, where GoogleTest looks for it.
static void PrintTo(CopyKind kind, std::ostream* os) {
  *os << (kind == CopyKind::Named ? "Named" : "Unnamed");
}

namespace {

using namespace test_support;

class FileReplace : public ::testing::TestWithParam<CopyKind> {
 protected:
  void SetUp() override {
    target_ = dir_.file("prog");
    write_file(target_, old_, 0710);
    Image read;
    ASSERT_TRUE(read_whole_file(target_, read, attrs_).ok());
    ASSERT_TRUE(read == old_);
  }

  // The names beside the target while the copy is being written: one of
  // its own for a named copy, none for an unnamed one.
  std::vector<std::string> expected_while_writing(const Replacement& copy) const {
    if (GetParam() == CopyKind::Named) return {copy.copy_name(), "prog"};
    return {"prog"};
  }

  ScratchDir dir_;
  std::string target_;
  Image old_ = filler_image(5000);
  Image new_ = filler_image(7000);
  FileAttributes attrs_;
};

TEST_P(FileReplace, CommitPutsAWholeNewFileInPlace) {
  struct stat before {};
  ASSERT_EQ(::stat(target_.c_str(), &before), 0);
  {
    Replacement copy(target_, GetParam());
    ASSERT_TRUE(copy.create(attrs_).ok());
    ASSERT_TRUE(copy.write(new_).ok());
    EXPECT_EQ(dir_.names(), expected_while_writing(copy));
    EXPECT_TRUE(read_image(target_) == old_) << "untouched until the rename";
    ASSERT_TRUE(copy.commit().ok());
  }
  EXPECT_TRUE(read_image(target_) == new_);
  struct stat after {};
  ASSERT_EQ(::stat(target_.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0710u);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"prog"});
}

TEST_P(FileReplace, ACopyNeverCommittedIsRemoved) {
  {
    Replacement copy(target_, GetParam());
    ASSERT_TRUE(copy.create(attrs_).ok());
    ASSERT_TRUE(copy.write(new_).ok());
  }
  EXPECT_TRUE(read_image(target_) == old_);
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"prog"});
}

TEST_P(FileReplace, AFailedRenameRemovesTheCopy) {
  // A directory with something in it cannot be replaced by a file.
  const std::string busy = dir_.file("busy");
  std::filesystem::create_directory(busy);
  write_file(busy + "/inside", old_, 0755);
  Replacement copy(busy, GetParam());
  ASSERT_TRUE(copy.create(attrs_).ok());
  ASSERT_TRUE(copy.write(new_).ok());
  const Outcome o = copy.commit();
  EXPECT_EQ(o.failed, Request::Rename);
  EXPECT_EQ(o.err, EISDIR);
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"busy", "prog"}));
}

// Another file renamed into the target's place while the copy was written:
// the copy is not put over it.
TEST_P(FileReplace, OnlyOverTheFileItWasMadeFor) {
  Replacement copy(target_, GetParam());
  copy.only_over([this](int dir, const std::string& leaf) {
    struct stat there {};
    return ::fstatat(dir, leaf.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
           there.st_dev == attrs_.id.volume && there.st_ino == attrs_.id.number;
  });
  ASSERT_TRUE(copy.create(attrs_).ok());
  ASSERT_TRUE(copy.write(new_).ok());
  const Image others = filler_image(3000);
  write_file(dir_.file("other"), others, 0755);
  std::filesystem::rename(dir_.file("other"), target_);
  const Outcome o = copy.commit();
  EXPECT_EQ(o.failed, Request::Changed);
  EXPECT_TRUE(read_image(target_) == others);
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"prog"});
}

// The copy made from an open file with a patch in place: the file's bytes
// around the patch, to the file's end, whether the kernel copies them or
// they go through a buffer (from another file system, as /dev/shm is where
// it exists, the kernel cannot). A file that ends inside the patch is no
// longer the one that was checked, and nothing is put in place.
TEST_P(FileReplace, WritesTheFileWithAPatchInPlace) {
  const std::string elsewhere = "/dev/shm/lisero-patch-source." + std::to_string(::getpid());
  const bool have_shm = std::filesystem::is_directory("/dev/shm");
  struct Case {
    std::size_t at;
    std::size_t len;
    bool fits;
  };
  const Case cases[] = {{0, 100, true},  {2000, 1500, true}, {4900, 100, true},
                        {4999, 1, true}, {4950, 100, false}, {5000, 1, false}};
  for (const std::string& source : {target_, have_shm ? elsewhere : target_}) {
    write_file(source, old_, 0644);
    for (const Case& c : cases) {
      SCOPED_TRACE(source + " at " + std::to_string(c.at));
      const Image patch = filler_image(c.len + 7000);
      const std::span<const std::uint8_t> bytes(patch.data() + 7000, c.len);
      const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      Replacement copy(target_, GetParam());
      ASSERT_TRUE(copy.create(attrs_).ok());
      const Outcome o = copy.write_patched(fd, c.at, bytes);
      ::close(fd);
      if (!c.fits) {
        EXPECT_EQ(o.failed, Request::Changed);
        copy.discard();
        EXPECT_TRUE(read_image(target_) == old_);
        continue;
      }
      ASSERT_TRUE(o.ok()) << static_cast<int>(o.failed) << " " << o.err;
      ASSERT_TRUE(copy.commit().ok());
      Image expected = old_;
      std::copy(bytes.begin(), bytes.end(), expected.begin() + static_cast<std::ptrdiff_t>(c.at));
      EXPECT_TRUE(read_image(target_) == expected);
      write_file(target_, old_, 0710);
    }
  }
  if (have_shm) ::unlink(elsewhere.c_str());
}

INSTANTIATE_TEST_SUITE_P(Kinds, FileReplace,
                         ::testing::Values(CopyKind::UnnamedWherePossible, CopyKind::Named),
                         ::testing::PrintToStringParamName());

TEST(FileReplacePath, DirectoryOf) {
  EXPECT_EQ(directory_of("/a/b/prog"), "/a/b");
  EXPECT_EQ(directory_of("/prog"), "/");
  EXPECT_EQ(directory_of("prog"), ".");
}

}  // namespace
}  // namespace selfupdate
