// <windows.h> for the terminal layer's Windows form, without the macros
// whose names the program's own headers use (winnt.h's DELETE, an access
// right, is keys/key.h's scan code of the Delete key). Included after the
// program's headers.
#pragma once

#include <windows.h>

#undef DELETE
