// Latin-1 and Windows-1252: the bytes where the two differ, the five that
// Windows-1252 leaves undefined, and the letters they share.
#include "charset/windows_1252.h"

#include <gtest/gtest.h>

namespace {

// Checks chosen bytes against values written out by hand, then sweeps all 256 for what the rows
// can't show: that no other byte is undefined or differs outside 80h-9Fh.
TEST(Windows1252, TablesOfBothCodePages) {
  const struct {
    std::uint8_t byte;
    char32_t latin1;
    std::optional<char32_t> cp1252;
  } rows[] = {
      {0x09, U'\t', U'\t'},
      {0x41, U'A', U'A'},
      {0x80, U'\x0080', U'\x20AC'},  // €
      {0x81, U'\x0081', std::nullopt},
      {0x85, U'\x0085', U'\x2026'},  // …
      {0x8D, U'\x008D', std::nullopt},
      {0x8F, U'\x008F', std::nullopt},
      {0x90, U'\x0090', std::nullopt},
      {0x92, U'\x0092', U'\x2019'},  // ’
      {0x93, U'\x0093', U'\x201C'},  // “
      {0x96, U'\x0096', U'\x2013'},  // –
      {0x9D, U'\x009D', std::nullopt},
      {0x9F, U'\x009F', U'\x0178'},  // Ÿ
      {0xA0, U'\x00A0', U'\x00A0'},
      {0xA3, U'\x00A3', U'\x00A3'},  // £
      {0xE9, U'\x00E9', U'\x00E9'},  // é
      {0xFF, U'\x00FF', U'\x00FF'},  // ÿ
  };
  for (const auto& r : rows) {
    // The cast makes a failure print the byte as a number; a uint8_t would be streamed as a
    // character.
    EXPECT_EQ(latin1::to_unicode(r.byte), r.latin1) << int{r.byte};
    EXPECT_EQ(cp1252::to_unicode(r.byte), r.cp1252) << int{r.byte};
  }
  int undefined = 0;
  // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    EXPECT_EQ(latin1::to_unicode(byte), static_cast<char32_t>(b));
    if (!cp1252::to_unicode(byte)) ++undefined;
    if (b < 0x80 || b >= 0xA0) {
      // An empty optional equals no character, so an undefined byte here fails too.
      EXPECT_EQ(cp1252::to_unicode(byte), latin1::to_unicode(byte)) << b;
    }
  }
  // The rows already name five undefined bytes, so a total of 5 rules out a sixth.
  EXPECT_EQ(undefined, 5);
}

}  // namespace
