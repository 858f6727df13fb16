// The licence texts built into the program: LICENSE (lisero's own code) and
// NOTICE (the libraries that a statically linked copy carries), byte for
// byte as they stood in the source tree when the program was built. A copy
// that was sent on has no files beside it, so it carries them itself.
// The definitions are generated at build time (embed_texts.cmake).
#pragma once

#include <string_view>

namespace viewer {

std::string_view license_text();
std::string_view notice_text();

}  // namespace viewer
