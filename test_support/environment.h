// The tests' changes of the environment, the same on every platform
// (test_support/posix/, test_support/windows/).
#pragma once

namespace test_support {

// Sets the variable name to value, or removes it when value is null.
void set_environment(const char* name, const char* value);

}  // namespace test_support
