// The file that --load reads, whole: a named file or standard input.
//
// Each platform has its form (viewer/posix/, viewer/windows/); the
// failures come back as the C library's errno numbers on both, so that
// the messages read the same everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace viewer {

// How much of the input to take at the most, given what was read so far.
using InputLimit = std::size_t (*)(const std::vector<std::uint8_t>& so_far);

struct InputRead {
  // 0, or the errno of the failure: of the open where opened is false, of
  // a read otherwise; EFBIG when the input holds more than its limit.
  int error = 0;
  bool opened = true;
};

// Reads all of file ("-" is standard input) into bytes, up to limit.
InputRead read_input_file(const std::string& file, std::vector<std::uint8_t>& bytes,
                          InputLimit limit);

// From now on a file-size limit makes a write fail (and be reported)
// instead of ending the process half way, where the system has such
// limits.
void ignore_file_size_limit();

}  // namespace viewer
