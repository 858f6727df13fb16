// Files for the tests: a file's bytes read and written whole, and a
// scratch directory of a test's own.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// A file's bytes, or "<missing>" when nothing can be read under the name.
std::string read_file(const std::string& path);
// The same bytes as a program image, with no bytes at all when nothing can
// be read under the name.
std::vector<std::uint8_t> read_image(const std::string& path);

// Makes the file hold exactly bytes, with the given mode.
void write_file(const std::string& path, std::string_view bytes, mode_t mode = 0644);
void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes,
                mode_t mode = 0644);

// Whether anything stands under the name, a link that leads nowhere too.
bool exists(const std::string& path);

// A directory of its own under the system's temporary directory, removed
// with everything in it at the end, even where a test left a directory in
// it read-only. Its path is longer than 79 characters, so that every test
// that names files by it also shows that the file requests use the whole
// path; it is open to every user, for the tests that drop to one.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // The names in the directory, sorted.
  std::vector<std::string> names() const;

 private:
  std::string top_;
  std::string path_;
};

}  // namespace test_support
