// The text stream: 128-byte blocks on the way out, the rest on close, and a
// disk that takes only part of a block.
#include "exchange/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "test_support/child.h"
#include "test_support/directory_fixture.h"
#include "test_support/files.h"

namespace exchange {
namespace {

using test_support::As;
using test_support::exists;
using test_support::read_file;
using test_support::write_file;

class TextStream : public test_support::DirectoryTest {
 protected:
  static long size_of(const char* name) {
    struct stat st {};
    return ::stat(name, &st) == 0 ? static_cast<long>(st.st_size) : -1;
  }
};

TEST_F(TextStream, WritesWholeBlocksAndTheRestOnClose) {
  TXTFILE.assign("out.txt");
  ASSERT_EQ(TXTFILE.rewrite(), 0);
  EXPECT_EQ(size_of("out.txt"), 0);
  TXTFILE.write(std::string(127, 'a'));
  EXPECT_EQ(size_of("out.txt"), 0) << "nothing reaches the file before a block is full";
  TXTFILE.write("b");
  EXPECT_EQ(size_of("out.txt"), 128);
  TXTFILE.write(std::string(300, 'c'));
  EXPECT_EQ(size_of("out.txt"), 384) << "two more whole blocks, 44 bytes wait";
  EXPECT_EQ(TXTFILE.take_error(), 0);
  EXPECT_EQ(TXTFILE.close(), 0);
  EXPECT_EQ(read_file("out.txt"), std::string(127, 'a') + "b" + std::string(300, 'c'));
  EXPECT_FALSE(TXTFILE.is_open());
}

// Whatever stands under the name stays as it is: the file's text, and the
// file that a link leads to or would create.
TEST_F(TextStream, RewriteNeverCutsAFileNorWritesThroughALink) {
  write_file("out.txt", std::string(1000, 'x'));
  ASSERT_EQ(::symlink("out.txt", "link.txt"), 0);
  ASSERT_EQ(::symlink("nowhere.txt", "dangling.txt"), 0);
  for (const char* name : {"out.txt", "link.txt", "dangling.txt"}) {
    SCOPED_TRACE(name);
    TXTFILE.assign(name);
    EXPECT_EQ(TXTFILE.rewrite(), 5);
    EXPECT_FALSE(TXTFILE.is_open());
  }
  EXPECT_EQ(read_file("out.txt"), std::string(1000, 'x'));
  EXPECT_FALSE(exists("nowhere.txt"));
}

TEST_F(TextStream, ResetNeedsAnExistingFileThatIsNotADirectory) {
  TXTFILE.assign("missing.txt");
  EXPECT_EQ(TXTFILE.reset(), 2);
  EXPECT_FALSE(TXTFILE.is_open());
  ASSERT_EQ(::mkdir("a.dir", 0755), 0);
  TXTFILE.assign("a.dir");
  EXPECT_EQ(TXTFILE.reset(), 5);
  TXTFILE.assign("a.dir/x");
  EXPECT_EQ(TXTFILE.rewrite(), 0) << "a file inside the directory is fine";
  EXPECT_EQ(TXTFILE.close(), 0);
}

// Under a file-size limit of 200 bytes the second block is taken only in
// part: the short write is error 101, it stays pending, later writes do
// nothing, and the file keeps what reached it.
TEST_F(TextStream, APartlyTakenBlockIsError101) {
  const int status = in_child(As::Caller, [] {
    test_support::limit_file_size(200);
    TXTFILE.assign("full.txt");
    ASSERT_EQ(TXTFILE.rewrite(), 0);
    TXTFILE.write(std::string(128, 'a'));
    EXPECT_EQ(TXTFILE.take_error(), 0);
    TXTFILE.write(std::string(128, 'b'));
    TXTFILE.write(std::string(128, 'c'));
    EXPECT_EQ(TXTFILE.take_error(), 101);
    TXTFILE.write(std::string(10, 'd'));
    TXTFILE.write(std::string(128, 'e'));
    EXPECT_EQ(TXTFILE.close(), 101) << "the next block fails as well";
    EXPECT_EQ(read_file("full.txt"), std::string(128, 'a') + std::string(72, 'b'));
  });
  EXPECT_EQ(status, 0);
}

TEST_F(TextStream, TheRestOnCloseThatDoesNotFitIsError101) {
  const int status = in_child(As::Caller, [] {
    test_support::limit_file_size(50);
    TXTFILE.assign("full.txt");
    ASSERT_EQ(TXTFILE.rewrite(), 0);
    TXTFILE.write(std::string(100, 'a'));
    EXPECT_EQ(TXTFILE.take_error(), 0);
    EXPECT_EQ(TXTFILE.close(), 101);
    EXPECT_FALSE(TXTFILE.is_open());
    EXPECT_EQ(read_file("full.txt"), std::string(50, 'a'));
  });
  EXPECT_EQ(status, 0);
}

// Every byte of the stream until it says it ends.
std::string read_all() {
  std::string got;
  for (int b = TXTFILE.peek(); b >= 0; b = TXTFILE.peek()) {
    got += static_cast<char>(b);
    TXTFILE.skip();
  }
  return got;
}

TEST_F(TextStream, ReadsAcrossBlocksByteForByte) {
  std::string all;
  for (int i = 0; i < 1000; ++i) all += static_cast<char>(i * 7 % 256);
  write_file("in.txt", all);
  TXTFILE.assign("in.txt");
  ASSERT_EQ(TXTFILE.reset(), 0);
  EXPECT_EQ(read_all(), all);
  EXPECT_EQ(TXTFILE.take_error(), 0);
  EXPECT_EQ(TXTFILE.close(), 0);
}

// A file that keeps growing while it is read ends where it ended at the
// open; without that bound, a writer that never stops would hold the
// reading for ever.
TEST_F(TextStream, ReadsNoFurtherThanTheSizeAtTheOpen) {
  const std::string first(300, 'a');
  write_file("in.txt", first);
  TXTFILE.assign("in.txt");
  ASSERT_EQ(TXTFILE.reset(), 0);
  {
    std::FILE* f = std::fopen("in.txt", "ab");
    ASSERT_NE(f, nullptr);
    std::fputs("grown meanwhile", f);
    std::fclose(f);
  }
  EXPECT_EQ(read_all(), first);
  EXPECT_EQ(TXTFILE.close(), 0);
}

// Only a regular file is read: a FIFO or a device could give bytes for
// ever, or none for ever.
TEST_F(TextStream, ResetRefusesWhatIsNoRegularFile) {
  ASSERT_EQ(::mkfifo("fifo", 0644), 0);
  ASSERT_EQ(::symlink("/dev/null", "device"), 0);
  for (const char* name : {"fifo", "device"}) {
    SCOPED_TRACE(name);
    TXTFILE.assign(name);
    EXPECT_EQ(TXTFILE.reset(), 5);
    EXPECT_FALSE(TXTFILE.is_open());
  }
}

}  // namespace
}  // namespace exchange
