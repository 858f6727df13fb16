// The run-time error stop's line and the DOS error numbers for errno.
#include "exchange/runtime_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <utility>

#include "console/run_end.h"

namespace exchange {
namespace {

TEST(RuntimeError, DosNumbers) {
  struct Case {
    int err;
    Access access;
    int number;
  };
  // Each errno that dos_error names has a row, and EIO has one for each access, since it alone
  // depends on it. EXDEV and EINVAL have no case there and test the default.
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

TEST(RuntimeError, TheLineAndTheStop) {
  EXPECT_EQ(runtime_error_line(101, site::DUMP_WRITE_LINE), "Runtime error 101 at 1000:0030.\r\n");
  // Small values show the padding: 2 fills three digits and 0x00EF four, with the hex letters in
  // upper case.
  EXPECT_EQ(runtime_error_line(2, Site{0xABCD, 0x00EF}), "Runtime error 002 at ABCD:00EF.\r\n");
  // The checks in the catch block run only if RunEnded arrives, so the flag turns a missing
  // exception into a failure.
  bool ended_run = false;
  try {
    RUNERROR(5, site::DUMP_RENAME_TXT);
  } catch (const console::RunEnded& ended) {
    ended_run = true;
    EXPECT_EQ(ended.code, 5);
    EXPECT_EQ(ended.shell_text, "Runtime error 005 at 1000:0020.\r\n");
  }
  EXPECT_TRUE(ended_run);
}

TEST(RuntimeError, EverySiteIsItsOwn) {
  // The list is kept by hand: a site added to the header is not compared until it is added here
  // too.
  const Site sites[] = {site::DUMP_DELETE_BAK, site::DUMP_RENAME_TXT,    site::DUMP_WRITE_LINE,
                        site::DUMP_CLOSE,      site::LOAD_EOF,           site::LOAD_READ_LINE,
                        site::LOAD_REST_TEST,  site::LOAD_CLOSE,         site::UPDATE_OPEN,
                        site::UPDATE_READ,     site::UPDATE_CREATE_COPY, site::UPDATE_WRITE_COPY,
                        site::UPDATE_SYNC,     site::UPDATE_RENAME,      site::UPDATE_CLOSE};
  std::set<std::pair<int, int>> seen;
  // insert answers false in second for a pair already seen. Segment and offset count together:
  // DUMP_DELETE_BAK and UPDATE_OPEN share offset 0x0010 and differ only in segment.
  for (const auto& s : sites) EXPECT_TRUE(seen.insert({s.segment, s.offset}).second);
}

}  // namespace
}  // namespace exchange
