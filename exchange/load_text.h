// The text load: reads a replacement document from NAME.TXT.
#pragma once

#include <cstdint>
#include <span>

#include "record/record.h"

namespace exchange {

// Reads up to 277 lines of the file TMPPATH into TXTEQU, the first as the
// title line, sets MAXENT (at least 23) and UPDATED. A file that cannot be
// opened is reported on the status line and leaves KBKEY at Enter; more
// text than 277 lines is a warning whose key stays in KBKEY. A failing read,
// end test or close ends the run with the run-time error stop.
void LOADTEXT();

// The load's last steps, after the lines were read into slots 0 to kex
// (kex -1 for none): a document shorter than one page is filled with empty
// lines up to 23, MAXENT is fixed, and the slots after it are blanked up to
// the next multiple of 23 (at most slot 276), where the running index
// stops. Every slot after MAXENT is then empty with all its bytes 00h, so
// that nothing of an earlier document stays in the record.
struct LoadEnd {
  std::int16_t maxent;
  std::int16_t kex;  // the last slot blanked, or the last one read
};
LoadEnd finish_load(std::span<record::Line, record::LINECOUNT> slots, std::int16_t kex);

}  // namespace exchange
