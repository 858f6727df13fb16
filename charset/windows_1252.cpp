// The tables of ISO 8859-1 and Windows-1252.
#include "charset/windows_1252.h"

#include <array>

namespace {

// A byte that the code page leaves undefined.
constexpr char32_t kNone = 0xFFFFFFFF;

// Windows-1252's 80h-9Fh, where Latin-1 has its C1 controls.
// clang-format off
constexpr std::array<char32_t, 32> kWindowsPlaces = {
    U'\x20AC', kNone,     U'\x201A', U'\x0192', U'\x201E', U'\x2026', U'\x2020', U'\x2021',
    U'\x02C6', U'\x2030', U'\x0160', U'\x2039', U'\x0152', kNone,     U'\x017D', kNone,
    kNone,     U'\x2018', U'\x2019', U'\x201C', U'\x201D', U'\x2022', U'\x2013', U'\x2014',
    U'\x02DC', U'\x2122', U'\x0161', U'\x203A', U'\x0153', kNone,     U'\x017E', U'\x0178',
};
// clang-format on

// The 256 entries of Windows-1252: Latin-1 but for 80h-9Fh.
constexpr std::array<char32_t, 256> windows_1252_table() {
  std::array<char32_t, 256> table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte)
    table[byte] = latin1::to_unicode(static_cast<std::uint8_t>(byte));
  for (std::size_t i = 0; i < kWindowsPlaces.size(); ++i) table[0x80 + i] = kWindowsPlaces[i];
  return table;
}

constexpr std::array<char32_t, 256> kWindows1252 = windows_1252_table();

}  // namespace

namespace cp1252 {

std::optional<char32_t> to_unicode(std::uint8_t byte) {
  const char32_t ch = kWindows1252[byte];
  if (ch == kNone) return std::nullopt;
  return ch;
}

}  // namespace cp1252
