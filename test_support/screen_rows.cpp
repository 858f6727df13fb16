/*
 * Cuts single rows out of the global video buffer and pads expected text to the same width for
 * comparison.
 */
#include "test_support/screen_rows.h"

#include "console/console.h"

namespace test_support {

std::string row(int r) {
  const std::string all = console::VIDEO.text();
  std::size_t at = 0;
  // Each step moves past one line end: row 1 takes none, row 3 takes two.
  for (int i = 1; i < r; ++i) at = all.find('\n', at) + 1;
  return all.substr(at, all.find('\n', at) - at);
}

std::string bar(int r) {
  std::string s;
  for (int c = 1; c <= 79; ++c) s += static_cast<char>(console::VIDEO.ch(c, r));
  return s;
}

std::string padded(std::string_view text) {
  std::string s(text.substr(0, 79));
  s.resize(79, ' ');
  return s;
}

}  // namespace test_support
