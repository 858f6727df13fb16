// The check of parameterised capability strings: the forms of real
// descriptions pass, and every string that would make the interpreter take
// a number for a pointer, or trap, is refused, as are malformed ones.
#include "terminal/posix/numeric_capability.h"

#include <gtest/gtest.h>

#include <string>

#include "terminal/posix/terminfo.h"

namespace console {
namespace {

TEST(NumericCapability, PassesNumbersAndRefusesTheRest) {
  const struct {
    std::string text;
    bool passes;
  } cases[] = {
      // Forms of real descriptions.
      {"\x1b[%i%p1%d;%p2%dH", true},
      {"\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m", true},
      {"\x1b[3%p1%{8}%m%d%?%p1%{7}%>%t;1%e;21%;m", true},  // linux-16color
      {"\x1b=%p1%' '%+%c%p2%' '%+%c", true},               // vt52-like
      {"\x1b&a%p2%dc%p1%dY", true},
      {"\x1b[%p1%03d;%p2%:-3dH%%", true},
      {"\x1b[%p1%#x%p2%.2X%p1%o", true},
      {"%p1%Pa%ga%d%p2%{10}%/%{16}%*%p2%{10}%m%+%c", true},
      {"%p1%p2%&%p1%p2%|%^%!%~%A%O%=%d", true},
      {"\x1b[%?%p1%t1%;m", true},
      {"\x1b[%?%p1%{1}%=%t1%e%p1%{2}%=%t2%e3", true},  // left open at the end
      {"\x1b[%p1%{2147483647}%+%d", true},
      {"", true},
      {"$<5>\x1b[H", true},
      // A string parameter, or its length: the number would be read as a
      // pointer.
      {"\x1b[%p1%s;%p2%dH", false},
      {"\x1b[%p1%:-10s", false},
      {"\x1b[%p1%l%dm", false},
      // Divisions that may trap: by anything but a constant above zero.
      {"%{2147483647}%{1}%+%{0}%{1}%-%/%d", false},
      {"%p1%p2%m%d", false},
      {"%p1%{0}%/%d", false},
      // Twenty pushes fill the stack: the divisor's push is dropped, and
      // the division takes the number below it.
      {"%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%{0}%p1%~%{17}%/%d", false},
      {"%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%{17}%/%d", true},
      {"%p1%'\xff'%/%d", false},  // a negative char
      {std::string("%p1%'\0'%/%d", 11), false},
      {"%p1%{4294967295}%/%d", false},  // wraps round to -1
      // Malformed.
      {"\x1b[%p1%d%", false},
      {"%p0%d", false},
      {"%pa%d", false},
      {"%P1", false},
      {"%g", false},
      {"%'a", false},
      {"%{12", false},
      {"%{}%d", false},
      {"%{-1}%d", false},
      {"%p1%5.d", false},
      {"%p1%:", false},
      {"%t1%;", false},
      {"%e", false},
      {"%;", false},
      {"%?%p1%t1%;%;", false},
      {"%z", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(takes_numbers_only(c.text), c.passes) << c.text;
    // What passes is safe to interpret with any numbers.
    if (c.passes) {
      const auto make = interpreted(c.text);
      for (int a : {0, 1, 15, 255, -1, 2147483647}) make(a, a);
    }
  }
}

}  // namespace
}  // namespace console
