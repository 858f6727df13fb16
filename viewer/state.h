// The state of the run that the pager shares with the text exchange, the
// self-update and the status bar: the position in the document, the last
// key, whether a document was loaded, and the names built from the program
// file's path. Global and of fixed size, for the whole run.
#pragma once

#include <cstdint>
#include <string>

#include "record/record.h"
#include "viewer/program_file.h"

namespace viewer {

// Key codes as CTRLKEY gives them: an ordinary key's character code, or an
// extended key's scan code alone. A printable character with the same code
// acts as the key.
constexpr std::uint8_t ENTK = 13;
constexpr std::uint8_t ESCK = 27;
constexpr std::uint8_t FNK1 = 59;  // ";"
constexpr std::uint8_t FNK6 = 64;  // "@"
constexpr std::uint8_t FNK9 = 67;  // "C"
constexpr std::uint8_t HOME = 71;  // "G"
constexpr std::uint8_t ARUP = 72;  // "H"
constexpr std::uint8_t PGUP = 73;  // "I"
constexpr std::uint8_t ENDF = 79;  // "O"
constexpr std::uint8_t ARDN = 80;  // "P"
constexpr std::uint8_t PGDN = 81;  // "Q"

using Status = record::ShortString<79>;

extern std::int16_t SEX;  // the document line on row 2
extern std::int16_t KEX;  // running line index of the redraw, dump and load
extern std::uint8_t KBKEY;
extern bool UPDATED;
extern Status STATLINE;
extern Status STATDUMP;
extern record::ShortString<67> TMPDIR;
extern record::ShortString<8> TMPNAME;
extern record::ShortString<4> TMPEXT;
extern record::ShortString<79> TMPPATH;
extern std::uint16_t VIDEOSEG;

// The whole, resolved path of the program file, set once at start-up (empty
// where the system cannot tell it). File operations use all of it; only the
// short-string copies above are cut to their capacities.
extern std::string PROGRAMPATH;
// Its directory, opened at start-up beside the path, and the identity of
// the file that was started (program_file.h).
extern ProgramDirectory PROGRAMDIR;

}  // namespace viewer
