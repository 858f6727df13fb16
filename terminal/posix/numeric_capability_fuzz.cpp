// Fuzz target for the check of parameterised capability strings: whatever
// string passes it, the terminfo library's interpreter works out for any
// numbers without a fault (no pointer made of a number, no trapping
// division).
//
// Input: two bytes, the parameters (signed bytes, with 7Fh and 80h for the
// largest and the smallest int); the rest, up to a NUL (which no
// description's string holds), is the string.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "terminal/posix/numeric_capability.h"
#include "terminal/posix/terminfo.h"

namespace {

int parameter(std::uint8_t byte) {
  if (byte == 0x7F) return INT_MAX;
  if (byte == 0x80) return INT_MIN;
  return static_cast<std::int8_t>(byte);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int a = parameter(data[0]);
  const int b = parameter(data[1]);
  std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  text = text.substr(0, text.find('\0'));
  if (!console::takes_numbers_only(text)) return 0;
  const std::string string(text);
  const auto interpret = console::interpreted(string);
  for (int x : {a, b, 0, 1, -1, INT_MAX, INT_MIN}) interpret(x, b);
  return 0;
}
