// A stack limit is the user's to set, and a small one (ulimit -s 64) must
// not make the program crash half way, with the terminal raw. The program
// keeps its own large buffers on the heap, but the terminal library reads
// a terminal description into buffers on the stack. So where the limit is
// below what the program may need, the whole run moves to a stack mapped
// for it, with an unmapped page below it, so that even a path deeper than
// expected ends at that page (a fault, which gives the terminal back)
// rather than in some other mapping.
#include "app/posix/own_stack.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace app {
namespace {

// Below this limit the run moves: well above the deepest path measured
// (the terminal description's reading, some 100 KiB), with room for the
// arguments and the environment, which the system keeps on the same stack.
constexpr std::size_t ENOUGH = std::size_t{512} << 10;
// The stack of the run's own: twice that, mapped lazily, so that only the
// pages used take memory.
constexpr std::size_t OWN = std::size_t{1} << 20;

// The run on its own stack: what it runs and what it gave back.
int (*run_body)(int, char**) = nullptr;
int run_argc = 0;
char** run_argv = nullptr;
int run_result = 0;

void run_on_own_stack() { run_result = run_body(run_argc, run_argv); }

}  // namespace

int run_with_enough_stack(int (*body)(int, char**), int argc, char** argv,
                          const std::string& program) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur >= ENOUGH) {
    return body(argc, argv);
  }
  const long page = ::sysconf(_SC_PAGESIZE);
  const std::size_t guard = page > 0 ? static_cast<std::size_t>(page) : 4096;
  void* mapped = ::mmap(nullptr, OWN + guard, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  ucontext_t here{};
  ucontext_t there{};
  if (mapped == MAP_FAILED || ::mprotect(mapped, guard, PROT_NONE) != 0 ||
      ::getcontext(&there) != 0) {
    const int err = errno;
    std::fprintf(stderr,
                 "%s: the stack limit of %lu KiB is too small, and no stack of %zu KiB could "
                 "be made instead: %s\n",
                 program.c_str(), static_cast<unsigned long>(limit.rlim_cur >> 10), OWN >> 10,
                 std::strerror(err));
    return 1;
  }
  there.uc_stack.ss_sp = static_cast<char*>(mapped) + guard;
  there.uc_stack.ss_size = OWN;
  there.uc_link = &here;
  run_body = body;
  run_argc = argc;
  run_argv = argv;
  ::makecontext(&there, run_on_own_stack, 0);
  if (::swapcontext(&here, &there) != 0) {
    std::fprintf(stderr, "%s: the stack limit of %lu KiB is too small: %s\n", program.c_str(),
                 static_cast<unsigned long>(limit.rlim_cur >> 10), std::strerror(errno));
    return 1;
  }
  // Back on the first stack once the run has returned; the mapping goes
  // with the process.
  return run_result;
}

}  // namespace app
