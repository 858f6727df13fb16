// The document to plain text and back, over bytes in memory.
#include "exchange/plain_text.h"

#include <cstdio>
#include <optional>
#include <string_view>

#include "charset/cp437.h"
#include "charset/utf8.h"
#include "charset/windows_1252.h"
#include "exchange/text_encoding.h"

namespace exchange {
namespace {

constexpr std::uint8_t TAB = 0x09;
constexpr int TABSTOP = 8;

// The C0 controls, DEL and the C1 controls of Unicode. In a code page 437
// text the same bytes are glyphs: 01h is ☺, 7Fh ⌂ and 80h Ç.
bool is_control(char32_t ch) { return ch < 0x20 || ch == 0x7F || (ch >= 0x80 && ch < 0xA0); }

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

std::string hex_byte(std::uint8_t b) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02Xh", static_cast<unsigned>(b));
  return hex;
}

// The code page 437 bytes that a code page 437 text may not hold: NUL,
// which is no text, and those that the viewer acts on or that end the
// document text file. The line ends never reach a line.
bool refused_in_cp437(std::uint8_t b) { return b == 0x00 || acts_as_control(b); }

class Reader {
 public:
  Reader(PlainTextRead& result, bool strays, bool look_alikes)
      : r_(result), strays_(strays), look_alikes_(look_alikes) {}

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
    std::size_t untold = 0;  // problems past the first kMaxProblems: only counted
    const std::size_t replaced_before = r_.replaced;
    std::size_t at = 0;
    while (at < bytes.size()) {
      const int column = static_cast<int>(out.size()) + 1;
      if (bytes[at] == TAB) {
        ++at;
        do out += ' ';
        while (out.size() % TABSTOP != 0);
        continue;
      }
      // A text of a million NULs must not build a million messages.
      const bool told = r_.problems.size() + found.size() < PlainTextRead::kMaxProblems;
      std::optional<std::string> problem;
      if (r_.encoding == Encoding::Cp437) {
        out += static_cast<char>(cp437_glyph(bytes[at++], told, problem));
      } else {
        const std::optional<char32_t> ch = next_character(bytes, at, told, problem);
        if (ch) {
          put_character(*ch, told, problem, out);
        } else {
          out += ' ';
        }
      }
      if (problem && told) found.push_back({number, column, std::move(*problem)});
      if (problem && !told) ++untold;
    }
    if (out.size() > static_cast<std::size_t>(record::LINECAP)) {
      const bool grown = r_.replaced != replaced_before;
      report(number, 0,
             "line is " + std::to_string(out.size()) + " characters" +
                 (grown ? " with its look-alikes" : "") + ", the most is 79");
    }
    for (auto& p : found) report(p.line, p.column, std::move(p.what));
    r_.problem_count += untold;
    return record::Line::of(out);
  }

 private:
  // The character at `at`, which moves past it, in the text's encoding;
  // nothing, and a problem, where the bytes there are no character of it.
  // The problem is said in words only when it will be told.
  std::optional<char32_t> next_character(std::span<const std::uint8_t> bytes, std::size_t& at,
                                         bool told, std::optional<std::string>& problem) {
    if (r_.encoding == Encoding::Latin1) return latin1::to_unicode(bytes[at++]);
    if (r_.encoding == Encoding::Cp1252) {
      const std::uint8_t b = bytes[at++];
      const std::optional<char32_t> ch = cp1252::to_unicode(b);
      if (!ch) {
        problem.emplace();
        if (told) *problem = "byte " + hex_byte(b) + " is not Windows-1252";
      }
      return ch;
    }
    const std::optional<char32_t> decoded = utf8::decode(bytes, at);
    if (!decoded) {
      problem.emplace();
      if (told) *problem = "byte " + hex_byte(bytes[at]) + " is not UTF-8";
      if (told && strays_ && !stray_told_)
        *problem += " (the rest of the file is); save the file as UTF-8";
      stray_told_ = true;
      ++at;
    }
    return decoded;
  }

  // A character of the text as code page 437 into out: its glyph, its
  // look-alike where those are asked for and it has one, or a blank and a
  // problem where it has no glyph that can be stored.
  void put_character(char32_t ch, bool told, std::optional<std::string>& problem,
                     std::string& out) {
    if (look_alikes_) {
      const std::string_view look = cp437::look_alike(ch);
      if (!look.empty()) {
        out += look;
        ++r_.replaced;
        return;
      }
    }
    if (is_control(ch)) {
      problem.emplace();
      if (told) *problem = "control character " + code_point(ch) + " is not text";
      out += ' ';
      return;
    }
    const std::optional<std::uint8_t> b = cp437::glyph_from_unicode(ch);
    if (!b) {
      problem.emplace();
      if (told) *problem = quoted(ch) + " has no code page 437 form";
      out += ' ';
      return;
    }
    if (acts_as_control(*b)) {
      problem.emplace();
      if (told) {
        *problem = quoted(ch) + " is code page 437 " + hex_byte(*b) +
                   ", which the viewer would act on as a control";
      }
    }
    out += static_cast<char>(*b);
  }

  // A code page 437 byte is its own glyph.
  static std::uint8_t cp437_glyph(std::uint8_t b, bool told, std::optional<std::string>& problem) {
    if (!refused_in_cp437(b)) return b;
    problem.emplace();
    if (told) *problem = "control character " + code_point(b) + " is not text";
    return b;
  }

  PlainTextRead& r_;
  bool strays_;
  bool look_alikes_;
  bool stray_told_ = false;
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

PlainTextRead read_plain_text(std::span<const std::uint8_t> bytes, std::optional<Encoding> forced,
                              bool look_alikes) {
  PlainTextRead r;
  const EncodingFound found = forced ? EncodingFound{*forced, false, 0} : find_encoding(bytes);
  r.encoding = found.encoding;
  std::span<const std::uint8_t> text = bytes;
  if (r.encoding == Encoding::Utf8 && text.size() >= 3 && text[0] == 0xEF && text[1] == 0xBB &&
      text[2] == 0xBF)
    text = text.subspan(3);

  const auto lines = split_lines(text);
  Reader reader(r, found.strays, look_alikes);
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
