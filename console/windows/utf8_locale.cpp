/*
 * Makes UTF-8 the answer when every locale variable is unset or empty.
 */
#include "console/utf8_locale.h"

namespace console {

bool utf8_by_default() { return true; }

}  // namespace console
