// Shell quoting for names in messages: the three forms of a word that the
// shell reads back as the same bytes, the plainest one that fits.
#include "viewer/shell_quote.h"

#include <cstdint>
#include <span>

#include "charset/utf8.h"
#include "console/utf8_locale.h"

namespace viewer {
namespace {

// Characters that the shell takes as they are, anywhere in a word.
bool bare_ascii(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("_-.,/:@%+=").find(static_cast<char>(c)) != std::string_view::npos;
}

// A character above ASCII that a terminal shows as a glyph: not a C1
// control, and none of the invisible format characters (zero-width marks,
// the direction overrides and isolates, the byte order mark) that would
// make the message read otherwise than its bytes.
bool printable_above_ascii(char32_t ch) {
  if (ch < 0xA0 || ch == 0xAD) return false;
  if ((ch >= 0x200B && ch <= 0x200F) || (ch >= 0x2028 && ch <= 0x202E)) return false;
  if ((ch >= 0x2060 && ch <= 0x206F) || ch == 0xFEFF) return false;
  return !(ch >= 0xFFF9 && ch <= 0xFFFB);
}

// The length of the printable UTF-8 character at `at`, or 0 where the byte
// there starts none.
std::size_t shown_character(std::string_view text, std::size_t at) {
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            text.size());
  std::size_t end = at;
  const std::optional<char32_t> ch = utf8::decode(bytes, end);
  return ch && printable_above_ascii(*ch) ? end - at : 0;
}

enum class Form { Bare, SingleQuoted, Escaped };

Form form_of(std::string_view text, Shown shown) {
  Form form = text.empty() ? Form::SingleQuoted : Form::Bare;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t n = shown == Shown::Utf8 ? shown_character(text, i) : 0;
      if (n == 0) return Form::Escaped;
      i += n - 1;
    } else if (c < 0x20 || c == 0x7F) {
      return Form::Escaped;
    } else if (!bare_ascii(c)) {
      form = Form::SingleQuoted;
    }
  }
  return form;
}

void append_escaped(std::string& out, std::string_view text, Shown shown) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  out += "$'";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t n = c >= 0x80 && shown == Shown::Utf8 ? shown_character(text, i) : 0;
    if (n > 0) {
      out.append(text.substr(i, n));
      i += n - 1;
    } else if (c == 0x1B) {
      out += "\\e";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\\' || c == '\'') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c >= 0x7F) {
      // Always two digits: the shell reads at most two after \x, so the
      // character after them stays itself.
      out += "\\x";
      out.push_back(HEX[c >> 4]);
      out.push_back(HEX[c & 0x0F]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('\'');
}

}  // namespace

std::string shell_quote(std::string_view text, Quotes quotes, Shown shown) {
  Form form = form_of(text, shown);
  if (form == Form::Bare && quotes == Quotes::Always) form = Form::SingleQuoted;
  std::string out;
  switch (form) {
    case Form::Bare: out = text; break;
    case Form::SingleQuoted:
      out.push_back('\'');
      for (char c : text) {
        if (c == '\'') {
          out += "'\\''";
        } else {
          out.push_back(c);
        }
      }
      out.push_back('\'');
      break;
    case Form::Escaped: append_escaped(out, text, shown); break;
  }
  return out;
}

std::string shell_quote(std::string_view text, Quotes quotes) {
  return shell_quote(text, quotes, console::utf8_locale() ? Shown::Utf8 : Shown::Ascii);
}

}  // namespace viewer
