// One include that the layers forbid: building this file against a library
// must fail, as the header is not among those the library may see.
#include LISERO_PROBE_HEADER
