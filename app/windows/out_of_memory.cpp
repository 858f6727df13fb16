#include <cstdio>

#include "app/out_of_memory.h"

namespace app {

// Windows sets no limit of a process's own address space by default.
void say_out_of_memory(const std::string& program) {
  std::fprintf(stderr, "%s: out of memory: the system gave no more\n", program.c_str());
}

}  // namespace app
