/*
 * Changes the process's environment through setenv, whose 1 overwrites an existing value.
 */
#include <cstdlib>

#include "test_support/environment.h"

namespace test_support {

void set_environment(const char* name, const char* value) {
  if (value == nullptr) {
    ::unsetenv(name);
  } else {
    ::setenv(name, value, 1);
  }
}

}  // namespace test_support
