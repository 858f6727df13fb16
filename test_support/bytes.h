// A string's bytes as the byte spans that the program's pure functions
// read.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace test_support {

inline std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace test_support
