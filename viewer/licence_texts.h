// What the program carries for whoever receives a copy: the licence texts,
// LICENSE (lisero's own code) and NOTICE (the libraries that a statically
// linked copy carries, with the versions its build linked), and the
// complete source the copy was built from, which the libraries' licences
// let its users rebuild and relink. A copy that was sent on has no files
// beside it, so it carries them itself. The definitions are generated at
// build time (embed_texts.cmake; the archive by cmake/source_archive.cmake).
#pragma once

#include <string_view>

namespace viewer {

std::string_view license_text();
std::string_view notice_text();
// The source tree as a tar.xz archive, its files under lisero-VERSION/.
std::string_view source_archive();

}  // namespace viewer
