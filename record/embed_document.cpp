// Build tool: turns the default document, kept as UTF-8 text with one line
// per document line (the title first), into the initialiser of the record's
// line slots in code page 437.
//
//   lisero-embed default_document.txt default_document.inc
//
// It refuses a document that the program could not show or read back as
// written: a line over 79 characters, a character that code page 437 lacks,
// a character that acts as a control when drawn or read back (07h, 08h, 0Ah,
// 0Dh, 1Ah), or a line count other than 185 (the title and 184 lines).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "charset/cp437.h"
#include "charset/utf8.h"

namespace {

constexpr int kLines = 185;
constexpr std::size_t kWidth = 79;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: lisero-embed DOCUMENT.txt OUTPUT.inc\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << argv[1] << ": cannot open\n";
    return 1;
  }
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);

  bool ok = true;
  auto fail = [&](std::size_t n, const std::string& what) {
    std::cerr << argv[1] << ":" << n << ": " << what << "\n";
    ok = false;
  };
  if (lines.size() != kLines) {
    fail(lines.size(), "the document has " + std::to_string(lines.size()) + " lines, not " +
                           std::to_string(kLines) + " (a title and 184 lines)");
  }
  std::ostringstream out;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    std::vector<std::uint8_t> bytes;
    const std::string& s = lines[n];
    for (std::size_t i = 0; i < s.size();) {
      const auto decoded =
          utf8::decode({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}, i);
      if (!decoded) {
        fail(n + 1, "not UTF-8");
        break;
      }
      const char32_t ch = *decoded;
      const auto b = cp437::glyph_from_unicode(ch);
      if (!b) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(ch));
        fail(n + 1, std::string("character ") + hex + " is not in code page 437");
        continue;
      }
      if (*b == 0x07 || *b == 0x08 || *b == 0x0A || *b == 0x0D || *b == 0x1A) {
        fail(n + 1, "a character that would act as a control");
        continue;
      }
      bytes.push_back(*b);
    }
    if (bytes.size() > kWidth) fail(n + 1, "longer than 79 characters");
    out << "{" << bytes.size() << ", {";
    for (std::size_t k = 0; k < bytes.size(); ++k) out << (k ? "," : "") << unsigned{bytes[k]};
    out << "}},\n";
  }
  if (!ok) return 1;
  std::ofstream o(argv[2], std::ios::binary);
  o << "// Generated from the default document by lisero-embed. Do not edit.\n" << out.str();
  return o ? 0 : 1;
}
