// The fixture of the tests that work on files: a fresh run (ConsoleTest)
// in a scratch directory of its own as the working directory, with the
// program file "/x/lisero", so that the document text file is lisero.TXT
// and the backup lisero.BAK.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "test_support/console_fixture.h"
#include "test_support/files.h"

namespace test_support {

// What a child runs as (child.h).
enum class As { Caller, Unprivileged };

class DirectoryTest : public ConsoleTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs body in a forked child and gives back its exit status: 0 when the
  // child's checks passed. As::Unprivileged hands the directory and its
  // files to the user 65534 first and then drops to that user, when the
  // test runs as root.
  int in_child(As as, const std::function<void()>& body);

  // The names in the directory, sorted.
  std::vector<std::string> names() const { return scratch_->names(); }

  // The scratch directory, the working directory of the test.
  std::string dir;

 private:
  std::unique_ptr<ScratchDir> scratch_;
  std::string old_cwd_;
};

}  // namespace test_support
