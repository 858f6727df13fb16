// A parameterised capability string of the form that almost every
// terminal's moves take: bytes as they are, and the first or second
// parameter in decimal, perhaps counted from 1 ("\E[%i%p1%d;%p2%dH",
// "\E[%p1%dX"). Made here directly, such a string costs a few dozen
// instructions; the terminfo library's interpreter takes about 2,000 a call,
// and the first screen alone needs some hundred moves worked out.
//
// Any other form (conditionals, arithmetic, %c, widths, the stack used
// otherwise, padding) is not taken: parse() gives nothing, and the string
// is left to the interpreter (terminal/posix/terminfo.cpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace console {

class DecimalTemplate {
 public:
  static std::optional<DecimalTemplate> parse(std::string_view text);

  // The string for these parameters, as the interpreter would make it.
  std::string expand(int first, int second = 0) const;

 private:
  // Bytes, then the parameter (1 or 2) in decimal, or none (0).
  struct Piece {
    std::string bytes;
    int parameter = 0;
  };
  std::vector<Piece> pieces_;
  std::string expand_long(int first, int second) const;
  int add_ = 0;  // %i: the parameters count from 1
};

}  // namespace console
