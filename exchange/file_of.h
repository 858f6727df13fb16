// `FILEOF`: whether a file of a name exists and can be opened for reading
// and writing. The text dump decides by it what to delete and what to
// rename, so a file that it cannot change (read-only, a directory, locked,
// the running program) is left alone.
#pragma once

#include "record/record.h"

namespace exchange {

// The name is a short string passed by value, up to 255 characters. False
// for an empty name, without asking the system. Never ends the run.
bool FILEOF(record::ShortString<255> PATHNAME);

}  // namespace exchange
