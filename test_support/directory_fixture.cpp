/*
 * Nests a scratch working directory inside the console fixture: the base is set up first and torn
 * down last, so the program path set here survives the reset of the globals.
 */
#include "test_support/directory_fixture.h"

#include <unistd.h>

#include "state/state.h"
#include "test_support/child.h"

namespace test_support {

void DirectoryTest::SetUp() {
  ConsoleTest::SetUp();
  char cwd[4096];
  old_cwd_ = ::getcwd(cwd, sizeof cwd) ? cwd : "/";
  scratch_ = std::make_unique<ScratchDir>();
  dir = scratch_->path();
  ASSERT_EQ(::chdir(dir.c_str()), 0);
  state::PROGRAMPATH = "/x/lisero";
}

void DirectoryTest::TearDown() {
  // Leaves the scratch directory before it is removed.
  if (::chdir(old_cwd_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << old_cwd_;
  scratch_.reset();
  dir.clear();
  ConsoleTest::TearDown();
}

int DirectoryTest::in_child(As as, const std::function<void()>& body) {
  return test_support::in_child([&] {
    if (as == As::Unprivileged) {
      // Needs root, so it precedes the drop; the parent keeps its own user.
      hand_to_unprivileged(dir);
      become_unprivileged();
    }
    body();
  });
}

}  // namespace test_support
