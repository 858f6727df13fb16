// Names in messages, quoted the way the shell would read them. A program
// name, an argument or a file name comes from the user's command line or
// directory and may hold any byte; written to a terminal as it is, an Esc
// in it would be a terminal command. Quoted, every byte that the terminal
// would act on is spelt out ($'...' with \e, \n, \xHH), and what is left
// can be copied back into the shell to name the same bytes.
#pragma once

#include <string>
#include <string_view>

namespace viewer {

// Whether a name that the shell reads as it is stays bare (a file name in a
// message) or is quoted anyway (an argument named as wrong).
enum class Quotes { WhenNeeded, Always };

// Whether the user's terminal shows UTF-8: there a printable non-ASCII
// character is shown as it is; elsewhere every byte of 80h and above is
// spelt out.
enum class Shown { Utf8, Ascii };

// text as the shell would read it: bare where it needs no quotes (letters,
// digits and _ - . , / : @ % + =, and printable UTF-8 where shown), in
// single quotes where it holds only printable characters, and as $'...'
// where it holds any other byte.
std::string shell_quote(std::string_view text, Quotes quotes, Shown shown);

// The same for the user's own terminal, in the user's locale.
std::string shell_quote(std::string_view text, Quotes quotes = Quotes::WhenNeeded);

}  // namespace viewer
