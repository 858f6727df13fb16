// The run's shared state: the globals that the pager, the text exchange,
// the self-update and the status bar all read or change. They are the
// position in the document (SEX, KEX), the last key (KBKEY), whether a
// document was loaded (UPDATED), the status line and the dump's message
// (STATLINE, STATDUMP), the names built from the program file's path
// (TMPDIR to TMPPATH, PROGRAMPATH), the program file's directory and
// identity (PROGRAMDIR) and the video segment in use (VIDEOSEG). Global and
// of fixed size, for the whole run.
//
// The console's own globals (the window, the text attribute, the cursor)
// are not here: they belong to the console (console/console.h), which is
// the only code that changes them.
//
// Every global of the run is one entry of LISERO_RUN_STATE: the list
// declares and defines them, and Snapshot saves and puts back all of them,
// so a new global is one new entry and nothing can leave it out.
#pragma once

#include <cstdint>
#include <string>

#include "record/record.h"
#include "state/program_directory.h"

namespace state {

// Segments of the text video buffer in the two display modes; VIDEOSEG
// holds one of them.
constexpr std::uint16_t MONOSEG = 0xB000;
constexpr std::uint16_t COLORSEG = 0xB800;

using Status = record::ShortString<79>;

// X(type, name, value at the start of the run), for every global.
//
// SEX is the document line on row 2, KEX the running line index of the
// redraw, the dump and the load. PROGRAMPATH is the whole, resolved path of
// the program file, set once at start-up (empty where the system cannot
// tell it): file operations use all of it, only the short-string copies
// TMPDIR to TMPPATH are cut to their capacities. PROGRAMDIR is its
// directory, opened at start-up beside the path, and the identity of the
// file that was started (program_directory.h).
#define LISERO_RUN_STATE(X)               \
  X(std::int16_t, SEX, 1)                 \
  X(std::int16_t, KEX, 0)                 \
  X(std::uint8_t, KBKEY, 0)               \
  X(bool, UPDATED, false)                 \
  X(Status, STATLINE, {})                 \
  X(Status, STATDUMP, {})                 \
  X(record::ShortString<67>, TMPDIR, {})  \
  X(record::ShortString<8>, TMPNAME, {})  \
  X(record::ShortString<4>, TMPEXT, {})   \
  X(record::ShortString<79>, TMPPATH, {}) \
  X(std::uint16_t, VIDEOSEG, COLORSEG)    \
  X(std::string, PROGRAMPATH, {})         \
  X(ProgramDirectory, PROGRAMDIR, {})

#define LISERO_DECLARE_STATE(type, name, value) extern type name;
LISERO_RUN_STATE(LISERO_DECLARE_STATE)
#undef LISERO_DECLARE_STATE

// A copy of every global of the run. take() copies them, restore() puts a
// copy back, and initial() is the state a run starts with. PROGRAMDIR is
// copied as it is: its descriptors stay with whoever opened them.
struct Snapshot {
#define LISERO_SNAPSHOT_FIELD(type, name, value) type name = value;
  LISERO_RUN_STATE(LISERO_SNAPSHOT_FIELD)
#undef LISERO_SNAPSHOT_FIELD

  static Snapshot take();
  static Snapshot initial() { return Snapshot{}; }
  void restore() const;
};

}  // namespace state
