// A command's outputs caught in temporary files (std::tmpfile), for the
// tests of what the command line writes to its output and its errors.
#pragma once

#include <cstdio>
#include <string>

namespace test_support {

// The exit code of a command and what it wrote to its output and errors.
struct Outputs {
  int code;
  std::string out;
  std::string err;
};

// Everything written to the stream from its start; the stream is closed.
std::string contents(std::FILE* f);

}  // namespace test_support
