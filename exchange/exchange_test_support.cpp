/*
 * Gives each test a private working directory, a scripted run of the viewer and small file
 * helpers. Set-up enters the new directory and tear-down leaves it before deleting it, so relative
 * names such as lisero.TXT stay inside it. A forked child inherits the fixture's state and reports
 * back only through its exit status; its changes to memory never reach the parent.
 */
#include "exchange/exchange_test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "console/console.h"
#include "exchange/text_file.h"
#include "viewer/pager.h"
#include "state/state.h"

namespace exchange::testing {

namespace fs = std::filesystem;

constexpr uid_t NOBODY = 65534;

void ExchangeTest::SetUp() {
  ConsoleTest::SetUp();
  char cwd[4096];
  old_cwd_ = getcwd(cwd, sizeof cwd) ? cwd : "/";
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/lisero-exchange-XXXXXX";
  // mkdtemp writes the final name over the X's in pattern. dir is set only after that succeeds, so
  // an empty dir tells TearDown there is nothing to remove.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  dir = pattern;
  ASSERT_EQ(chdir(dir.c_str()), 0);
  state::PROGRAMPATH = "/x/lisero";
  // A run that ended at a failure leaves the stream open, as the process
  // would have ended; drop it so that no test sees another's file.
  TXTFILE.close();
}

void ExchangeTest::TearDown() {
  TXTFILE.close();
  if (chdir(old_cwd_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << old_cwd_;
  if (!dir.empty()) {
    // A test may have left a directory read-only; that stops a remove for
    // any user but root.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      // The iterator yields a directory before entering it, so the mode is repaired in time to
      // descend. Links are skipped because chmod would change their target.
      if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
    }
    ::chmod(dir.c_str(), 0755);
    fs::remove_all(dir, ec);
  }
  ConsoleTest::TearDown();
}

console::RunEnded ExchangeTest::run(std::initializer_list<std::string_view> names) {
  keys(names);
  return viewer::run_program(device);
}

int ExchangeTest::in_child(As as, const std::function<void()>& body) {
  // Output still buffered at the fork would be copied into the child and printed twice.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    return -1;
  }
  if (pid == 0) {
    if (as == As::Unprivileged && geteuid() == 0) {
      bool ok = ::chown(dir.c_str(), NOBODY, NOBODY) == 0;
      for (const auto& entry : fs::directory_iterator(dir)) {
        // lchown changes a link itself, not the file it leads to.
        ok = ok && ::lchown(entry.path().c_str(), NOBODY, NOBODY) == 0;
      }
      // Groups go first: after setuid the process no longer has the right to change them.
      ok = ok && setgroups(0, nullptr) == 0 && setgid(NOBODY) == 0 && setuid(NOBODY) == 0;
      if (!ok) {
        std::fprintf(stderr, "cannot become the unprivileged user\n");
        _exit(3);
      }
    }
    try {
      body();
    } catch (...) {
      std::fprintf(stderr, "the child ended with an exception\n");
      _exit(2);
    }
    std::fflush(stdout);
    // _exit keeps the child from running the parent's exit handlers or returning into the test
    // runner.
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  // Death by a signal stays distinct from the codes above: SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

std::string ExchangeTest::bar(int row) {
  std::string s;
  for (int c = 1; c <= 79; ++c) s += static_cast<char>(console::VIDEO.ch(c, row));
  return s;
}

std::string ExchangeTest::padded(std::string_view text) {
  std::string s(text.substr(0, 79));
  s.resize(79, ' ');
  return s;
}

std::string read_file(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "<missing>";
  std::string s;
  char block[4096];
  for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;) s.append(block, static_cast<std::size_t>(n));
  ::close(fd);
  return s;
}

void write_file(const std::string& name, std::string_view bytes, mode_t mode) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << "cannot create " << name;
  EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
  // Set separately because the umask does not apply to chmod, and open leaves an existing file's
  // mode alone.
  EXPECT_EQ(::chmod(name.c_str(), mode), 0);
}

bool exists(const std::string& name) {
  struct stat st {};
  // lstat also counts a link that leads nowhere.
  return ::lstat(name.c_str(), &st) == 0;
}

std::string numbered_file(int lines, std::string_view title) {
  std::string s;
  if (lines > 0) {
    s += title;
    s += "\r\n";
  }
  // The title counts as a line: lines = 3 gives the title, 001 and 002, and 0 gives an empty file.
  for (int i = 1; i < lines; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "File line %03d\r\n", i);
    s += line;
  }
  return s;
}

}  // namespace exchange::testing
