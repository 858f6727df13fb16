// UTF-8 encoding and strict decoding.
#include "charset/utf8.h"

namespace utf8 {

std::size_t encode(char32_t ch, char (&out)[4]) {
  const auto c = static_cast<std::uint32_t>(ch);
  const auto put = [&out](std::size_t at, std::uint32_t byte) {
    out[at] = static_cast<char>(byte);
  };
  if (c < 0x80) {
    put(0, c);
    return 1;
  }
  if (c < 0x800) {
    put(0, 0xC0 | (c >> 6));
    put(1, 0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    put(0, 0xE0 | (c >> 12));
    put(1, 0x80 | ((c >> 6) & 0x3F));
    put(2, 0x80 | (c & 0x3F));
    return 3;
  }
  put(0, 0xF0 | (c >> 18));
  put(1, 0x80 | ((c >> 12) & 0x3F));
  put(2, 0x80 | ((c >> 6) & 0x3F));
  put(3, 0x80 | (c & 0x3F));
  return 4;
}

void append(std::string& out, char32_t ch) {
  char bytes[4];
  out.append(bytes, encode(ch, bytes));
}

std::optional<char32_t> decode(std::span<const std::uint8_t> bytes, std::size_t& at) {
  if (at >= bytes.size()) return std::nullopt;
  const std::uint8_t lead = bytes[at];
  if (lead < 0x80) return bytes[at++];
  // The number of continuation bytes, the lead's own bits, and the range
  // that the first continuation byte must lie in: the narrower ranges shut
  // out the overlong forms, the surrogates and everything above 10FFFFh.
  std::size_t extra = 0;
  char32_t ch = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    ch = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    ch = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    ch = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return std::nullopt;
  }
  if (bytes.size() - at <= extra) return std::nullopt;
  for (std::size_t k = 1; k <= extra; ++k) {
    const std::uint8_t b = bytes[at + k];
    if (b < low || b > high) return std::nullopt;
    low = 0x80;
    high = 0xBF;
    ch = (ch << 6) | (b & 0x3Fu);
  }
  at += extra + 1;
  return ch;
}

bool valid(std::span<const std::uint8_t> bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (!decode(bytes, at)) return false;
  }
  return true;
}

}  // namespace utf8
