// The record write-back: puts a loaded document into the program file, so
// that the next start shows it.
#pragma once

namespace selfupdate {

void UPDATECONFIG();

}  // namespace selfupdate
