// The encoding of a text file, from one walk over its bytes.
#include "exchange/text_encoding.h"

#include <optional>

#include "charset/cp437.h"
#include "charset/utf8.h"

namespace exchange {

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
  if (!strays) return {Encoding::Cp437, false, 0};
  return {Encoding::Utf8, true, *first_stray};
}

}  // namespace exchange
