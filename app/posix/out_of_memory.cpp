#include <sys/resource.h>

#include <cstdio>

#include "app/out_of_memory.h"

namespace app {

// The address-space limit (ulimit -v) is the likely reason.
void say_out_of_memory(const std::string& program) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    std::fprintf(stderr, "%s: out of memory: no more could be had under the limit of %lu KiB\n",
                 program.c_str(), static_cast<unsigned long>(limit.rlim_cur >> 10));
  } else {
    std::fprintf(stderr, "%s: out of memory: the system gave no more\n", program.c_str());
  }
}

}  // namespace app
