// The text load: reads a replacement document from NAME.TXT.
#pragma once

namespace exchange {

void LOADTEXT();

}  // namespace exchange
