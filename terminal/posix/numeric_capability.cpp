// The check of a parameterised capability string, one % sequence at a
// time, in the syntax of the terminfo library's interpreter:
//   %%             a percent sign
//   %[[:]flags][width[.precision]]conv   conv one of c d o x X (s refused)
//   %p1 .. %p9     push a parameter
//   %Px, %gx       set or get a variable, x a letter
//   %'c', %{nn}    push a character or a decimal constant
//   %l             the length of a string (refused)
//   %+ %- %* %/ %m %& %| %^ %= %> %< %A %O %! %~ %i
//   %? cond %t then [%e cond %t then]... [%e else] %;
#include "terminal/posix/numeric_capability.h"

#include <cstddef>
#include <string_view>

namespace console {
namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }
bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Steps over the digits from i; false when there are none.
bool skip_digits(std::string_view text, std::size_t& i) {
  const std::size_t start = i;
  while (i < text.size() && digit(text[i])) ++i;
  return i > start;
}

// A number conversion from i, just past the %: its flags (after a colon,
// which lets them start with - or +, or # and space without it), width and
// precision, then the conversion byte. Leaves i on the conversion byte.
bool number_conversion(std::string_view text, std::size_t& i) {
  bool flags = false;
  if (i < text.size() && text[i] == ':') {
    ++i;
    flags = true;
  }
  while (i < text.size() &&
         (text[i] == '#' || text[i] == ' ' || (flags && (text[i] == '-' || text[i] == '+')))) {
    ++i;
  }
  if (i < text.size() && digit(text[i])) skip_digits(text, i);
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (!skip_digits(text, i)) return false;
  }
  if (i == text.size()) return false;
  const char conv = text[i];
  return conv == 'd' || conv == 'o' || conv == 'x' || conv == 'X';
}

// The interpreter's stack holds this many numbers and drops a push beyond
// them, so that a division would then take whatever lay below.
constexpr int kStackSize = 20;

// Whether the operation can leave the stack one deeper: every push, and
// every operator, which on an empty stack pops zeros and still pushes.
bool may_deepen(char op) {
  return op != '\0' && std::string_view("pg'{+-*/m&|^=><AO!~").find(op) != std::string_view::npos;
}

}  // namespace

bool takes_numbers_only(std::string_view text) {
  int open_conditionals = 0;
  // The last push was a constant above zero, so that a division by it
  // cannot trap.
  bool positive_constant = false;
  // How deep the stack can be at most, whatever the parameters and the
  // branches taken: a constant counts as the divisor only where its push
  // cannot have been dropped.
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (++i == text.size()) return false;
    const char op = text[i];
    bool constant = false;
    switch (op) {
      case '%':
      case 'c':
      case 'i':
      case '+':
      case '-':
      case '*':
      case '&':
      case '|':
      case '^':
      case '=':
      case '>':
      case '<':
      case 'A':
      case 'O':
      case '!':
      case '~': break;
      case '/':
      case 'm':
        if (!positive_constant) return false;
        break;
      case 'p':
        if (i + 1 == text.size() || text[i + 1] < '1' || text[i + 1] > '9') return false;
        ++i;
        break;
      case 'P':
      case 'g':
        if (i + 1 == text.size() || !letter(text[i + 1])) return false;
        ++i;
        break;
      case '\'':
        if (i + 2 >= text.size() || text[i + 2] != '\'') return false;
        // A byte above 7Fh is a negative char where char is signed.
        constant = static_cast<unsigned char>(text[i + 1]) - 1u < 0x7Fu;
        i += 2;
        break;
      case '{': {
        std::size_t j = i + 1;
        if (!skip_digits(text, j) || j == text.size() || text[j] != '}') return false;
        // The interpreter keeps a constant in an int: a longer one would
        // wrap round to any number, -1 among them.
        long long value = 0;
        for (std::size_t k = i + 1; k < j; ++k) {
          value = value * 10 + (text[k] - '0');
          if (value > 2147483647) return false;
        }
        constant = value > 0;
        i = j;
        break;
      }
      case '?': ++open_conditionals; break;
      case 't':
      case 'e':
        if (open_conditionals == 0) return false;
        break;
      case ';':
        if (open_conditionals == 0) return false;
        --open_conditionals;
        break;
      default:
        if (!number_conversion(text, i)) return false;
    }
    positive_constant = constant && depth < kStackSize;
    if (may_deepen(op)) ++depth;
  }
  // A conditional still open at the end is closed by it, as some
  // descriptions in use leave it.
  return true;
}

}  // namespace console
