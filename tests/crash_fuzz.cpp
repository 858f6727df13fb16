// A fuzz target that fails on purpose: it aborts on every input that starts
// with "crash". It tests the fuzz runner (scripts/run-fuzzer.sh), which must
// keep such an input for a replay; it is never run as a fuzz target of the
// program.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= 5 && std::memcmp(data, "crash", 5) == 0) std::abort();
  return 0;
}
