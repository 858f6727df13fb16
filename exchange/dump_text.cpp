#include "exchange/dump_text.h"

namespace exchange {

void DUMPTEXT() {}

}  // namespace exchange
