// The document to plain text and back, over bytes in memory.
#include "exchange/plain_text.h"

#include <cstdio>
#include <optional>
#include <string_view>

#include "charset/cp437.h"
#include "charset/utf8.h"

namespace exchange {
namespace {

constexpr std::uint8_t TAB = 0x09;
constexpr int TABSTOP = 8;

// The C0 controls and DEL; in Unicode also the C1 controls, which in a
// code page 437 file are the bytes of letters (80h is Ç).
bool is_control(char32_t ch, bool unicode) {
  return ch < 0x20 || ch == 0x7F || (unicode && ch >= 0x80 && ch < 0xA0);
}

// The code page 437 bytes that the console acts on when it draws them (a
// bell, a backspace, a line feed, a carriage return), and the end mark of
// the document text file.
bool acts_as_control(std::uint8_t b) {
  return b == 0x07 || b == 0x08 || b == 0x0A || b == 0x0D || b == 0x1A;
}

std::string code_point(char32_t ch) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(ch));
  return buf;
}

// Characters that do not show on their own, or that change how a terminal
// lays out the rest of the line (combining marks, zero-width and
// direction controls, variation selectors, tags): a message names them by
// their code point alone, so that it reads the same on every terminal.
bool shows_alone(char32_t ch) {
  constexpr struct {
    char32_t first, last;
  } hidden[] = {{0x0300, 0x036F}, {0x200B, 0x200F}, {0x2028, 0x202E}, {0x2060, 0x206F},
                {0xFE00, 0xFE0F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0xE0000, 0xE007F}};
  for (const auto& r : hidden) {
    if (ch >= r.first && ch <= r.last) return false;
  }
  return true;
}

std::string quoted(char32_t ch) {
  if (!shows_alone(ch)) return code_point(ch);
  std::string s = "'";
  utf8::append(s, ch);
  s += "' (" + code_point(ch) + ")";
  return s;
}

// The lines of a text: each ends at LF, CR LF or CR, and a last line needs
// no line end.
std::vector<std::span<const std::uint8_t>> split_lines(std::span<const std::uint8_t> text) {
  std::vector<std::span<const std::uint8_t>> lines;
  std::size_t start = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::uint8_t b = text[at];
    if (b != '\n' && b != '\r') {
      ++at;
      continue;
    }
    lines.push_back(text.subspan(start, at - start));
    ++at;
    if (b == '\r' && at < text.size() && text[at] == '\n') ++at;
    start = at;
  }
  if (start < text.size()) lines.push_back(text.subspan(start));
  return lines;
}

class Reader {
 public:
  explicit Reader(PlainTextRead& result) : r_(result) {}

  void report(int line, int column, std::string what) {
    if (r_.problems.size() < PlainTextRead::kMaxProblems)
      r_.problems.push_back({line, column, std::move(what)});
    ++r_.problem_count;
  }

  // One line of the text into a document line; its problems go to the
  // result, the line's own (its width) before those of its characters.
  record::Line read_line(std::span<const std::uint8_t> bytes, int number) {
    std::string out;  // code page 437, after tab expansion
    std::vector<TextProblem> found;
    std::size_t at = 0;
    while (at < bytes.size()) {
      const int column = static_cast<int>(out.size()) + 1;
      char32_t ch = bytes[at];
      if (r_.utf8) {
        ch = *utf8::decode(bytes, at);  // the whole text was found to be UTF-8
      } else {
        ++at;
      }
      if (ch == TAB) {
        do out += ' ';
        while (out.size() % TABSTOP != 0);
        continue;
      }
      if (is_control(ch, r_.utf8)) {
        found.push_back({number, column, "control character " + code_point(ch) + " is not text"});
        out += ' ';
        continue;
      }
      // A code page 437 file is its own bytes; only UTF-8 needs the table.
      const std::optional<std::uint8_t> b =
          r_.utf8 ? cp437::glyph_from_unicode(ch)
                  : std::optional<std::uint8_t>(static_cast<std::uint8_t>(ch));
      if (!b) {
        found.push_back({number, column, quoted(ch) + " has no code page 437 form"});
      } else if (acts_as_control(*b)) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02Xh", static_cast<unsigned>(*b));
        found.push_back({number, column,
                         quoted(ch) + " is code page 437 " + hex +
                             ", which the viewer would act on as a control"});
      }
      out += static_cast<char>(b.value_or(' '));
    }
    if (out.size() > static_cast<std::size_t>(record::LINECAP)) {
      report(number, 0, "line is " + std::to_string(out.size()) + " characters, the most is 79");
    }
    for (auto& p : found) report(p.line, p.column, std::move(p.what));
    return record::Line::of(out);
  }

 private:
  PlainTextRead& r_;
};

}  // namespace

std::string plain_text(std::span<const record::Line> lines, std::int16_t maxent, Glyphs glyphs) {
  std::string out;
  const std::size_t count = maxent < 0 ? 0 : static_cast<std::size_t>(maxent) + 1;
  for (std::size_t i = 0; i < count && i < lines.size(); ++i) {
    for (const char c : lines[i].view()) {
      const auto b = static_cast<std::uint8_t>(c);
      if (glyphs == Glyphs::Unicode) {
        utf8::append(out, cp437::to_unicode(b));
      } else {
        out += cp437::ascii_standin(b);
      }
    }
    out += '\n';
  }
  return out;
}

PlainTextRead read_plain_text(std::span<const std::uint8_t> bytes) {
  PlainTextRead r;
  r.utf8 = utf8::valid(bytes);
  std::span<const std::uint8_t> text = bytes;
  if (r.utf8 && text.size() >= 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF)
    text = text.subspan(3);

  const auto lines = split_lines(text);
  Reader reader(r);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    if (i == static_cast<std::size_t>(record::LINECOUNT)) {
      reader.report(number, 0,
                    "the text has " + std::to_string(lines.size()) +
                        " lines, the most is 277 (the title and 276 lines)");
    }
    const record::Line line = reader.read_line(lines[i], number);
    if (i < static_cast<std::size_t>(record::LINECOUNT)) r.lines.push_back(line);
  }
  if (!r.ok()) r.lines.clear();
  return r;
}

}  // namespace exchange
