/*
 * Replaces three control bytes by two-character escapes; a backslash already in the input is not
 * doubled, so the result cannot be turned back unambiguously.
 */
#include "test_support/readable.h"

namespace test_support {

std::string readable(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    if (c == '\x1b') {
      out += "\\E";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace test_support
