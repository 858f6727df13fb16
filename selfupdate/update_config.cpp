#include "selfupdate/update_config.h"

namespace selfupdate {

void UPDATECONFIG() {}

}  // namespace selfupdate
