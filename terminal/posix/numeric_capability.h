// Whether a parameterised capability string from a terminal description
// may be handed to the terminfo library's interpreter with numbers.
//
// TERMINFO and TERMINFO_DIRS are the user's to set, so a description may
// hold anything. The interpreter takes the type of each parameter from the
// string itself: a string that prints a parameter as text (%s) or takes its
// length (%l) makes it read the number it is given as a pointer, and the
// program dies of it. So does a division of the smallest number by -1 (%/,
// %m), which traps. A string that fails the check is not used: the caller
// takes the built-in ECMA-48 form of the capability instead.
#pragma once

#include <string_view>

namespace console {

// True when text is well formed and works on numbers alone: every %
// sequence is one the interpreter knows (parameters %p1 to %p9, variables,
// constants up to 2147483647, arithmetic, logic, comparisons, %i,
// conditionals whose %t, %e and %; follow a %?, and the number conversions
// %c, %d, %o, %x and %X with their flags, width and precision), none is %s
// or %l, and every %/ and %m divides by a constant above zero.
bool takes_numbers_only(std::string_view text);

}  // namespace console
