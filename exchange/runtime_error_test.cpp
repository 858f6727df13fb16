// The run-time error stop's line and its sites.
#include "exchange/runtime_error.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "console/run_end.h"

namespace exchange {
namespace {

TEST(RuntimeError, TheLineAndTheStop) {
  EXPECT_EQ(runtime_error_line(101, site::DUMP_WRITE_LINE), "Runtime error 101 at 1000:0030.\r\n");
  // Small values show the padding: 2 becomes 002 and offset 0xEF becomes 00EF, with the hex digits
  // in capitals.
  EXPECT_EQ(runtime_error_line(2, Site{0xABCD, 0x00EF}), "Runtime error 002 at ABCD:00EF.\r\n");
  // The checks on code and text stand in the handler, so without this flag a RUNERROR that threw
  // nothing would go unnoticed.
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
  const Site sites[] = {site::DUMP_DELETE_BAK, site::DUMP_RENAME_TXT,    site::DUMP_WRITE_LINE,
                        site::DUMP_CLOSE,      site::LOAD_EOF,           site::LOAD_READ_LINE,
                        site::LOAD_REST_TEST,  site::LOAD_CLOSE,         site::UPDATE_OPEN,
                        site::UPDATE_READ,     site::UPDATE_CREATE_COPY, site::UPDATE_WRITE_COPY,
                        site::UPDATE_SYNC,     site::UPDATE_RENAME,      site::UPDATE_CLOSE};
  std::set<std::pair<int, int>> seen;
  // insert gives false in second when the pair is already in the set, so a repeated site fails
  // here. The array is written by hand: a new site is checked only once it is added there.
  for (const auto& s : sites) EXPECT_TRUE(seen.insert({s.segment, s.offset}).second);
}

}  // namespace
}  // namespace exchange
