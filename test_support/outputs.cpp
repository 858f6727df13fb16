/*
 * Rewinds first, because writing leaves the position at the end, then reads in blocks.
 */
#include "test_support/outputs.h"

namespace test_support {

std::string contents(std::FILE* f) {
  std::rewind(f);
  std::string s;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

}  // namespace test_support
