// The text dump: writes the document to NAME.TXT in the current directory,
// keeping the previous one as NAME.BAK.
#pragma once

namespace exchange {

// Writes the title line and lines 1 to MAXENT to the file TMPPATH. An old
// NAME.BAK is deleted and the old NAME.TXT becomes NAME.BAK first. A file
// that cannot be created is reported on the status line, and the key
// pressed there is left in KBKEY; a failing delete, rename, write or close
// ends the run with the run-time error stop.
void DUMPTEXT();

}  // namespace exchange
