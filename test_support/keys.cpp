/*
 * Looks a name up in a fixed table of special keys first, then takes a single byte as the
 * character itself.
 */
#include "test_support/keys.h"

#include <gtest/gtest.h>

namespace test_support {

console::Key named_key(std::string_view name) {
  using console::plain;
  using console::scan;
  namespace scancode = console::scancode;
  struct Named {
    std::string_view name;
    console::Key key;
  };
  // Each name here has at least two characters, so none can hide a plain character.
  static constexpr Named table[] = {
      {"Home", scan(scancode::HOME)},
      {"End", scan(scancode::END)},
      {"PgUp", scan(scancode::PGUP)},
      {"PgDn", scan(scancode::PGDN)},
      {"Up", scan(scancode::UP)},
      {"Down", scan(scancode::DOWN)},
      {"Left", scan(scancode::LEFT)},
      {"Right", scan(scancode::RIGHT)},
      {"F1", scan(scancode::F1)},
      {"F6", scan(scancode::F6)},
      {"F9", scan(scancode::F9)},
      {"F10", scan(scancode::F10)},
      {"Esc", plain(27)},
      {"Enter", plain(13)},
      {"C-c", plain(3)},
      {"Tab", plain(9)},
  };
  for (const auto& n : table) {
    if (n.name == name) return n.key;
  }
  // "x" gives plain(120). A character of several UTF-8 bytes does not pass this test.
  if (name.size() == 1) return plain(static_cast<std::uint8_t>(name[0]));
  // The failure is not fatal: the caller still gets a key, and the test goes on, marked as failed.
  ADD_FAILURE() << "no key named " << name;
  return plain(0);
}

}  // namespace test_support
