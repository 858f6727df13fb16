// The encoding of a text file, from one walk over its bytes for UTF-8 and
// one for the single-byte code pages.
#include "exchange/text_encoding.h"

#include <optional>

#include "charset/cp437.h"
#include "charset/utf8.h"

namespace exchange {
namespace {

bool ascii_letter(int b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

// Bytes that no Windows-1252 text holds: the controls but tab, LF and CR,
// and the five bytes that the code page leaves undefined.
bool only_in_cp437(std::uint8_t b) {
  if (b < 0x20) return b != 0x00 && b != 0x09 && b != 0x0A && b != 0x0D;
  return b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

// Windows-1252 punctuation that opens a word or stands alone.
bool opening_punctuation(std::uint8_t b) {
  switch (b) {
    case 0x8B:
    case 0x91:
    case 0x93:
    case 0x95:
    case 0x96:
    case 0x97: return true;
    default: return false;
  }
}

// Code page 437's accented letters that Windows-1252 text does not have
// inside a word.
bool cp437_word_letter(std::uint8_t b) {
  if (b >= 0xA0 && b <= 0xA5) return true;
  if (b < 0x80 || b > 0x9A) return false;
  switch (b) {
    case 0x83:
    case 0x8A:
    case 0x8C:
    case 0x8E:
    case 0x92:
    case 0x96:
    case 0x97:
    case 0x9A: return false;
    default: return true;
  }
}

bool box_drawing(int b) { return b >= 0xB0 && b <= 0xDF; }

bool lower_case(int b) { return b >= 'a' && b <= 'z'; }

// A blank, a line end, or the start or end of the text (-1).
bool blank(int b) { return b < 0 || b == ' ' || b == '\t' || b == '\r' || b == '\n'; }

// Windows-1252's Latin-1 letters, which code page 437 has as box drawing,
// Greek and mathematics: C0h-FEh but the signs × and ÷ (and ÿ, which
// stands for code page 437's no-break space).
bool latin1_letter(std::uint8_t b) { return b >= 0xC0 && b != 0xD7 && b != 0xF7 && b != 0xFF; }

bool digit(int b) { return b >= '0' && b <= '9'; }

// The no-break space of Windows-1252 where French and numbers put it: before
// : ; ! ? », a digit, and after «. Code page 437 has á there.
bool no_break_space(std::uint8_t b, int before, int after) {
  if (b != 0xA0) return false;
  return after == ':' || after == ';' || after == '!' || after == '?' || after == 0xBB ||
         digit(after) || before == 0xAB;
}

// The guillemets of Windows-1252 at a word: « before it or after it, » on
// either side of it. Code page 437 has ½ and ╗ there.
bool guillemet(std::uint8_t b, int before, int after) {
  const bool word_after = ascii_letter(after) || digit(after);
  if (b == 0xAB) return word_after || ascii_letter(before);
  if (b == 0xBB) return word_after || ascii_letter(before) || digit(before);
  return false;
}

struct Votes {
  int cp1252 = 0;
  int cp437 = 0;
};

// The vote of the byte b (80h-FFh) between before and after (-1 at the
// ends of the text).
void weigh(std::uint8_t b, int before, int after, Votes& votes) {
  const bool letter_before = ascii_letter(before);
  // A blank, a digit, ASCII punctuation or the start of the text.
  const bool word_start = before < 0x80 && !letter_before;
  if (latin1_letter(b) && (letter_before || (word_start && lower_case(after)))) ++votes.cp1252;
  if (b >= 0xE0 && b <= 0xEF && blank(before) && blank(after)) ++votes.cp1252;
  if (no_break_space(b, before, after) || guillemet(b, before, after)) ++votes.cp1252;
  if (opening_punctuation(b) && word_start) ++votes.cp1252;
  if (b == 0x80 && word_start && !ascii_letter(after)) ++votes.cp1252;
  if (b == 0x92 && letter_before && lower_case(after)) ++votes.cp1252;
  if (cp437_word_letter(b) && letter_before && (ascii_letter(after) || after >= 0x80))
    ++votes.cp437;
  if (box_drawing(b) && (box_drawing(before) || box_drawing(after))) ++votes.cp437;
}

}  // namespace

std::string_view encoding_name(Encoding encoding) {
  switch (encoding) {
    case Encoding::Utf8: return "UTF-8";
    case Encoding::Cp437: return "code page 437";
    case Encoding::Latin1: return "Latin-1";
    case Encoding::Cp1252: return "Windows-1252";
  }
  return {};
}

Encoding single_byte_encoding(std::span<const std::uint8_t> bytes) {
  Votes votes;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const std::uint8_t b = bytes[at];
    if (only_in_cp437(b)) return Encoding::Cp437;
    if (b < 0x80) continue;
    const int before = at > 0 ? bytes[at - 1] : -1;
    const int after = at + 1 < bytes.size() ? bytes[at + 1] : -1;
    weigh(b, before, after, votes);
  }
  return votes.cp1252 > votes.cp437 ? Encoding::Cp1252 : Encoding::Cp437;
}

EncodingFound find_encoding(std::span<const std::uint8_t> bytes) {
  std::size_t sequences = 0;       // valid multi-byte UTF-8 sequences
  std::size_t in_cp437 = 0;        // those whose character code page 437 has
  std::size_t sequence_bytes = 0;  // the bytes of all of them
  std::size_t high_bytes = 0;      // bytes 80h-FFh
  std::optional<std::size_t> first_stray;
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (bytes[at] < 0x80) {
      ++at;
      continue;
    }
    const std::size_t start = at;
    const std::optional<char32_t> ch = utf8::decode(bytes, at);
    if (!ch) {
      if (!first_stray) first_stray = at;
      ++high_bytes;
      ++at;
      continue;
    }
    ++sequences;
    sequence_bytes += at - start;
    high_bytes += at - start;
    if (cp437::glyph_from_unicode(*ch)) ++in_cp437;
  }
  if (!first_stray) return {};
  const bool strays =
      sequences > 0 && (in_cp437 == sequences || 4 * sequence_bytes >= 3 * high_bytes);
  if (!strays) return {single_byte_encoding(bytes), false, 0};
  return {Encoding::Utf8, true, *first_stray};
}

}  // namespace exchange
