/*
 * Gives a test a known console and record, plays keys into the in-memory device and reads the
 * screen back from the video buffer. SetUp copies the whole record aside before anything can
 * change it, and TearDown copies it back, so a test may overwrite lines and counts freely. Key
 * names pass through named_key on their way to the device.
 */
#include "console/test_support.h"

#include <cstdio>
#include <cstring>

#include "console/screen.h"
#include "state/state.h"

namespace console::testing {

void ConsoleTest::SetUp() {
  std::memcpy(&saved_record_, &record::STORED, sizeof saved_record_);
  VIDEO.fill(0x07);
  TEXTATTR = 0x07;
  start(device);
  GOTOXY(1, 1);
  std::memset(OLDSCREEN, 0, sizeof OLDSCREEN);
  state::KBKEY = 0;
  state::UPDATED = false;
  state::SEX = 1;
  state::KEX = 0;
  state::VIDEOSEG = state::COLORSEG;
  record::ACTATTR = record::COLORS;
}

void ConsoleTest::TearDown() { std::memcpy(&record::STORED, &saved_record_, sizeof saved_record_); }

void ConsoleTest::keys(std::initializer_list<std::string_view> names) {
  for (auto n : names) device.push(named_key(n));
}

std::string ConsoleTest::row(int r) const {
  std::string all = screen();
  std::size_t at = 0;
  // Each pass steps over one newline, so r = 3 leaves at on the first character of the third line.
  for (int i = 1; i < r; ++i) at = all.find('\n', at) + 1;
  return all.substr(at, all.find('\n', at) - at);
}

Key named_key(std::string_view name) {
  struct Named {
    std::string_view name;
    Key key;
  };
  static constexpr Named table[] = {
      {"Home", scan(scancode::HOME)}, {"End", scan(scancode::END)},
      {"PgUp", scan(scancode::PGUP)}, {"PgDn", scan(scancode::PGDN)},
      {"Up", scan(scancode::UP)},     {"Down", scan(scancode::DOWN)},
      {"Left", scan(scancode::LEFT)}, {"Right", scan(scancode::RIGHT)},
      {"F1", scan(scancode::F1)},     {"F6", scan(scancode::F6)},
      {"F9", scan(scancode::F9)},     {"F10", scan(scancode::F10)},
      {"Esc", plain(27)},             {"Enter", plain(13)},
      {"C-c", plain(3)},              {"Tab", plain(9)},
  };
  for (const auto& n : table) {
    if (n.name == name) return n.key;
  }
  if (name.size() == 1) return plain(static_cast<std::uint8_t>(name[0]));
  // An unknown name marks the test failed but lets it run on, with character 0 as the key.
  ADD_FAILURE() << "no key named " << name;
  return plain(0);
}

void load_numbered_document(int maxent, std::string_view title) {
  record::TXTEQU[0] = title;
  // Slot 0 holds the title, so the body starts at 1. Every body slot is filled whatever maxent is.
  for (int i = 1; i < record::LINECOUNT; ++i) {
    char line[16];
    std::snprintf(line, sizeof line, "Line %03d", i);
    record::TXTEQU[i] = line;
  }
  record::MAXENT = static_cast<std::int16_t>(maxent);
}

}  // namespace console::testing
