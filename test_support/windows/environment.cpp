// The C run time's own environment, which getenv reads: an empty value
// removes the variable.
#include <cstdlib>

#include "test_support/environment.h"

namespace test_support {

void set_environment(const char* name, const char* value) {
  _putenv_s(name, value == nullptr ? "" : value);
}

}  // namespace test_support
