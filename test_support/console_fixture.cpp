#include "test_support/console_fixture.h"

#include <unistd.h>

#include <cstring>

#include "console/screen.h"
#include "exchange/text_file.h"
#include "test_support/keys.h"
#include "test_support/screen_rows.h"
#include "viewer/pager.h"

namespace test_support {

namespace {

// The console as a run finds it: a blank screen in attribute 7, the whole
// screen the window, the cursor home, nothing saved.
void fresh_console(console::Device& device) {
  console::VIDEO.fill(0x07);
  console::TEXTATTR = 0x07;
  console::start(device);
  console::GOTOXY(1, 1);
  std::memset(console::OLDSCREEN, 0, sizeof console::OLDSCREEN);
  console::ROW = 0;
  console::COL = 0;
  console::REG = {};
}

// The descriptors of a program directory that the test opened; those of
// the state saved before it belong to whoever opened them.
void close_opened(const state::ProgramDirectory& now, const state::ProgramDirectory& before) {
  if (now.fd >= 0 && now.fd != before.fd) ::close(now.fd);
  if (now.started >= 0 && now.started != before.started) ::close(now.started);
}

}  // namespace

void ConsoleTest::SetUp() {
  std::memcpy(&saved_record_, &record::STORED, sizeof saved_record_);
  saved_state_ = state::Snapshot::take();
  state::Snapshot::initial().restore();
  record::ACTATTR = record::COLORS;
  fresh_console(device);
}

void ConsoleTest::TearDown() {
  // A run that ended at a failure leaves the stream open, as the process
  // would have ended; drop it so that no test sees another's file.
  exchange::TXTFILE.close();
  close_opened(state::PROGRAMDIR, saved_state_.PROGRAMDIR);
  saved_state_.restore();
  std::memcpy(&record::STORED, &saved_record_, sizeof saved_record_);
}

void ConsoleTest::restart() {
  TearDown();
  SetUp();
}

void ConsoleTest::keys(std::initializer_list<std::string_view> names) {
  for (auto n : names) device.push(named_key(n));
}

console::RunEnded ConsoleTest::run(std::initializer_list<std::string_view> names) {
  keys(names);
  return viewer::run_program(device);
}

std::string ConsoleTest::row(int r) const { return test_support::row(r); }

console::RunEnded run_end_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const console::RunEnded& ended) {
    return ended;
  }
  return {-1, "returned"};
}

}  // namespace test_support
