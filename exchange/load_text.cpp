#include "exchange/load_text.h"

namespace exchange {

void LOADTEXT() {}

}  // namespace exchange
