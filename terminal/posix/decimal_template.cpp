#include "terminal/posix/decimal_template.h"

#include <algorithm>
#include <charconv>

namespace console {

std::optional<DecimalTemplate> DecimalTemplate::parse(std::string_view text) {
  DecimalTemplate t;
  std::string bytes;
  bool parameter_seen = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '$' && i + 1 < text.size() && text[i + 1] == '<') return std::nullopt;  // padding
    if (c != '%') {
      bytes.push_back(c);
      continue;
    }
    if (i + 1 == text.size()) return std::nullopt;
    const char op = text[++i];
    if (op == '%') {
      bytes.push_back('%');
    } else if (op == 'i' && !parameter_seen) {
      // %i adds 1 to the parameters that later %p push; after a push it
      // would apply to some and not to others.
      t.add_ = 1;
    } else if (op == 'p' && i + 3 < text.size() && (text[i + 1] == '1' || text[i + 1] == '2') &&
               text[i + 2] == '%' && text[i + 3] == 'd') {
      t.pieces_.push_back({std::move(bytes), text[i + 1] - '0'});
      bytes.clear();
      parameter_seen = true;
      i += 3;
    } else {
      return std::nullopt;
    }
  }
  if (!bytes.empty() || t.pieces_.empty()) t.pieces_.push_back({std::move(bytes), 0});
  return t;
}

std::string DecimalTemplate::expand(int first, int second) const {
  // Made in a buffer on the stack, and copied out once: a move is short
  // enough for the string's own room, so it takes no allocation at all.
  char text[64];
  char* at = text;
  for (const Piece& piece : pieces_) {
    // Room for the bytes and the widest number.
    if (piece.bytes.size() + 12 > static_cast<std::size_t>(text + sizeof text - at)) {
      return expand_long(first, second);
    }
    at = std::copy(piece.bytes.begin(), piece.bytes.end(), at);
    if (piece.parameter == 0) continue;
    const int value = (piece.parameter == 1 ? first : second) + add_;
    at = std::to_chars(at, at + 12, value).ptr;
  }
  return std::string(text, at);
}

std::string DecimalTemplate::expand_long(int first, int second) const {
  std::string out;
  for (const Piece& piece : pieces_) {
    out += piece.bytes;
    if (piece.parameter == 0) continue;
    char digits[16];
    const int value = (piece.parameter == 1 ? first : second) + add_;
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
  }
  return out;
}

}  // namespace console
