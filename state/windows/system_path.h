// What every Windows form of the file layer needs: names in UTF-16 as the
// system takes them, handles as the ints that the neutral headers carry,
// and the reserved device names.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "state/program_directory.h"

namespace state::windows {

// UTF-8 to UTF-16 and back. Bytes that are no UTF-8 (a name cut inside a
// character) become U+FFFD, as they would in any other Windows program.
std::wstring wide(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// A name as the file calls take it, however long: an absolute path (a
// drive and a root, or a share) with "\\?\" in front and every "/" turned
// into "\", so that no length limit applies; a relative name as it is.
std::wstring system_path(std::string_view utf8);

// Whether the last part of a name is one of the devices that Windows finds
// under any directory and with any extension (CON, PRN, AUX, NUL, COM1 to
// COM9, LPT1 to LPT9: "nul.txt", "Com1 .bak"). The file layer refuses them
// as it refuses a device on Linux.
bool is_reserved_name(std::wstring_view name);

// A handle as the neutral headers carry it, and back: the system keeps only
// the low 32 bits of a handle significant, and INVALID_HANDLE_VALUE is -1.
inline int handle_number(HANDLE h) { return static_cast<int>(HandleToLong(h)); }
inline HANDLE handle_of(int number) { return LongToHandle(number); }

// The path of an open directory as the system gives it back ("\\?\C:\..."),
// and of the file named leaf in it; empty where the system cannot say.
std::wstring directory_path(int dir);
std::wstring path_in(int dir, const std::string& leaf);

// The identity of an open file: FILE_ID_INFO where the system and the file
// system give it, otherwise the older 64-bit file index.
bool file_identity(HANDLE h, FileId& id);

}  // namespace state::windows
