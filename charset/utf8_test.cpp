// UTF-8: only the shortest form of a code point decodes, and every code
// point that encodes decodes back to itself.
#include "charset/utf8.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

namespace utf8 {
namespace {

std::span<const std::uint8_t> as_bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Utf8, DecodesOnlyTheShortestFormOfEachCodePoint) {
  struct Case {
    std::string bytes;
    bool ok;
  } cases[] = {
      {"\x7F", true},
      {"\xC2\x80", true},
      {"\xDF\xBF", true},
      {"\xE0\xA0\x80", true},
      {"\xEF\xBF\xBF", true},
      {"\xF0\x90\x80\x80", true},
      {"\xF4\x8F\xBF\xBF", true},
      {"\x80", false},
      {"\xC1\xBF", false},
      {"\xE0\x9F\xBF", false},
      {"\xED\xA0\x80", false},
      {"\xF0\x8F\xBF\xBF", false},
      {"\xF4\x90\x80\x80", false},
      {"\xF5\x80\x80\x80", false},
      {"\xE2\x82", false},
      {"\xC3\x28", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(utf8::valid(as_bytes(c.bytes)), c.ok) << testing::PrintToString(c.bytes);
  // Every code point that encodes decodes back to itself.
  for (char32_t ch : {U'\0', U'\x7F', U'\x80', U'\x7FF', U'\x800', U'\xD7FF', U'\xE000', U'\xFFFF',
                      U'\x10000', U'\x10FFFF'}) {
    std::string s;
    utf8::append(s, ch);
    std::size_t at = 0;
    EXPECT_EQ(utf8::decode(as_bytes(s), at), ch);
    EXPECT_EQ(at, s.size());
  }
}

}  // namespace
}  // namespace utf8
