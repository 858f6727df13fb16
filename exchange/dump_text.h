// The text dump: writes the document to NAME.TXT in the current directory,
// keeping the previous one as NAME.BAK.
#pragma once

namespace exchange {

void DUMPTEXT();

}  // namespace exchange
