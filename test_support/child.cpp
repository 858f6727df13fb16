/*
 * Runs a callback in a forked copy of the test process and turns the way it ended into one number
 * for the parent. The other functions change the calling process or its files, so they belong
 * inside that callback, with files handed over before the user changes.
 */
#include "test_support/child.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "console/run_end.h"

namespace test_support {

namespace {

constexpr uid_t NOBODY = 65534;

}  // namespace

int in_child(const std::function<void()>& body) {
  // Output still buffered at the fork would be copied into the child and printed twice.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    return -1;
  }
  if (pid == 0) {
    int code = 0;
    try {
      body();
      code = ::testing::Test::HasFailure() ? 1 : 0;
    } catch (const console::RunEnded& ended) {
      std::fprintf(stderr, "the run ended in the child with code %d\n", ended.code);
      code = 2;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "the child ended with an exception: %s\n", e.what());
      code = 2;
    } catch (...) {
      std::fprintf(stderr, "the child ended with an exception\n");
      code = 2;
    }
    // _exit runs no exit handlers or static destructors, which are the parent's business, but it
    // flushes no stdio buffers either.
    std::fflush(nullptr);
    ::_exit(code);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // SIGABRT, signal 6, gives 134.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

void become_unprivileged() {
  if (::geteuid() != 0) return;
  // setuid comes last, as it gives up the root rights that the two calls before it need.
  if (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) {
    throw std::runtime_error("cannot become user 65534");
  }
}

void hand_to_unprivileged(const std::string& dir) {
  if (::geteuid() != 0) return;
  bool ok = ::chown(dir.c_str(), NOBODY, NOBODY) == 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // lchown changes a link itself and not the file it leads to.
    ok = ok && ::lchown(entry.path().c_str(), NOBODY, NOBODY) == 0;
  }
  if (!ok) throw std::runtime_error("cannot hand " + dir + " to user 65534");
}

void limit_file_size(long bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  // The hard limit drops with the soft one, so an unprivileged process cannot raise it again.
  const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit failed");
}

}  // namespace test_support
