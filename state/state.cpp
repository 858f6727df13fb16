/*
 * Expands the one list of globals three times: to define them, copy them out and assign them back.
 */
#include "state/state.h"

namespace state {

#define LISERO_DEFINE_STATE(type, name, value) type name = value;
LISERO_RUN_STATE(LISERO_DEFINE_STATE)
#undef LISERO_DEFINE_STATE

Snapshot Snapshot::take() {
  Snapshot now;
#define LISERO_TAKE_STATE(type, name, value) now.name = state::name;
  LISERO_RUN_STATE(LISERO_TAKE_STATE)
#undef LISERO_TAKE_STATE
  return now;
}

void Snapshot::restore() const {
// Inside a member the bare name means the snapshot's field, which hides the global, so the global
// needs state::.
#define LISERO_RESTORE_STATE(type, name, value) state::name = name;
  LISERO_RUN_STATE(LISERO_RESTORE_STATE)
#undef LISERO_RESTORE_STATE
}

}  // namespace state
