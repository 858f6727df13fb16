// Whether the user's locale encodes text in UTF-8, read from the locale's
// name in the environment, without loading the locale.
//
// setlocale would open the locale archive, the alias file and the
// character set's tables and map them into the process, only for the
// terminal to learn one thing: whether it may send UTF-8. The name says it.
#pragma once

#include <string_view>

namespace console {

// Whether a locale name ("en_GB.UTF-8", "C.utf8", "de_DE.UTF-8@euro") names
// UTF-8 as its codeset: what follows the "." up to an "@", compared as the
// C library compares codesets, without case, "-" and "_".
bool names_utf8(std::string_view locale);

// The locale of character types as setlocale(LC_CTYPE, "") picks it (the
// first of LC_ALL, LC_CTYPE and LANG that is set and not empty) names UTF-8;
// where none is set, utf8_by_default says.
bool utf8_locale();

// Whether text is UTF-8 where no locale is named: not on POSIX systems,
// whose default is the C locale of ASCII (console/posix/); on Windows,
// where a locale is named only by shells that come from POSIX systems, the
// program sets the console to UTF-8 for its run (console/windows/).
bool utf8_by_default();

}  // namespace console
