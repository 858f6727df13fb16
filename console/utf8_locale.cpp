/*
 * Takes the first non-empty locale variable and matches its codeset in place, without a lowered
 * copy; a set name without UTF-8 settles the answer as false.
 */
#include "console/utf8_locale.h"

#include <cstdlib>

namespace console {

bool names_utf8(std::string_view locale) {
  const auto dot = locale.find('.');
  if (dot == std::string_view::npos) return false;
  std::string_view codeset = locale.substr(dot + 1);
  codeset = codeset.substr(0, codeset.find('@'));
  constexpr std::string_view kUtf8 = "utf8";
  std::size_t matched = 0;
  for (const char c : codeset) {
    if (c == '-' || c == '_') continue;
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    // The size test comes first: "UTF-80" has matched all 4 characters at its "0", and kUtf8[4]
    // would lie past the end.
    if (matched == kUtf8.size() || lower != kUtf8[matched]) return false;
    ++matched;
  }
  return matched == kUtf8.size();
}

bool utf8_locale() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return names_utf8(value);
  }
  return utf8_by_default();
}

}  // namespace console
