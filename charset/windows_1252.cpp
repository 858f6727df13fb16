// The tables of ISO 8859-1 and Windows-1252.
#include "charset/windows_1252.h"

#include <array>

namespace {

// A byte that the code page leaves undefined.
constexpr char32_t kNone = 0xFFFFFFFF;

// clang-format off
constexpr std::array<char32_t, 256> kLatin1 = {
    U'\x0000', U'\x0001', U'\x0002', U'\x0003', U'\x0004', U'\x0005', U'\x0006', U'\x0007',
    U'\x0008', U'\x0009', U'\x000A', U'\x000B', U'\x000C', U'\x000D', U'\x000E', U'\x000F',
    U'\x0010', U'\x0011', U'\x0012', U'\x0013', U'\x0014', U'\x0015', U'\x0016', U'\x0017',
    U'\x0018', U'\x0019', U'\x001A', U'\x001B', U'\x001C', U'\x001D', U'\x001E', U'\x001F',
    U'\x0020', U'\x0021', U'\x0022', U'\x0023', U'\x0024', U'\x0025', U'\x0026', U'\x0027',
    U'\x0028', U'\x0029', U'\x002A', U'\x002B', U'\x002C', U'\x002D', U'\x002E', U'\x002F',
    U'\x0030', U'\x0031', U'\x0032', U'\x0033', U'\x0034', U'\x0035', U'\x0036', U'\x0037',
    U'\x0038', U'\x0039', U'\x003A', U'\x003B', U'\x003C', U'\x003D', U'\x003E', U'\x003F',
    U'\x0040', U'\x0041', U'\x0042', U'\x0043', U'\x0044', U'\x0045', U'\x0046', U'\x0047',
    U'\x0048', U'\x0049', U'\x004A', U'\x004B', U'\x004C', U'\x004D', U'\x004E', U'\x004F',
    U'\x0050', U'\x0051', U'\x0052', U'\x0053', U'\x0054', U'\x0055', U'\x0056', U'\x0057',
    U'\x0058', U'\x0059', U'\x005A', U'\x005B', U'\x005C', U'\x005D', U'\x005E', U'\x005F',
    U'\x0060', U'\x0061', U'\x0062', U'\x0063', U'\x0064', U'\x0065', U'\x0066', U'\x0067',
    U'\x0068', U'\x0069', U'\x006A', U'\x006B', U'\x006C', U'\x006D', U'\x006E', U'\x006F',
    U'\x0070', U'\x0071', U'\x0072', U'\x0073', U'\x0074', U'\x0075', U'\x0076', U'\x0077',
    U'\x0078', U'\x0079', U'\x007A', U'\x007B', U'\x007C', U'\x007D', U'\x007E', U'\x007F',
    U'\x0080', U'\x0081', U'\x0082', U'\x0083', U'\x0084', U'\x0085', U'\x0086', U'\x0087',
    U'\x0088', U'\x0089', U'\x008A', U'\x008B', U'\x008C', U'\x008D', U'\x008E', U'\x008F',
    U'\x0090', U'\x0091', U'\x0092', U'\x0093', U'\x0094', U'\x0095', U'\x0096', U'\x0097',
    U'\x0098', U'\x0099', U'\x009A', U'\x009B', U'\x009C', U'\x009D', U'\x009E', U'\x009F',
    U'\x00A0', U'\x00A1', U'\x00A2', U'\x00A3', U'\x00A4', U'\x00A5', U'\x00A6', U'\x00A7',
    U'\x00A8', U'\x00A9', U'\x00AA', U'\x00AB', U'\x00AC', U'\x00AD', U'\x00AE', U'\x00AF',
    U'\x00B0', U'\x00B1', U'\x00B2', U'\x00B3', U'\x00B4', U'\x00B5', U'\x00B6', U'\x00B7',
    U'\x00B8', U'\x00B9', U'\x00BA', U'\x00BB', U'\x00BC', U'\x00BD', U'\x00BE', U'\x00BF',
    U'\x00C0', U'\x00C1', U'\x00C2', U'\x00C3', U'\x00C4', U'\x00C5', U'\x00C6', U'\x00C7',
    U'\x00C8', U'\x00C9', U'\x00CA', U'\x00CB', U'\x00CC', U'\x00CD', U'\x00CE', U'\x00CF',
    U'\x00D0', U'\x00D1', U'\x00D2', U'\x00D3', U'\x00D4', U'\x00D5', U'\x00D6', U'\x00D7',
    U'\x00D8', U'\x00D9', U'\x00DA', U'\x00DB', U'\x00DC', U'\x00DD', U'\x00DE', U'\x00DF',
    U'\x00E0', U'\x00E1', U'\x00E2', U'\x00E3', U'\x00E4', U'\x00E5', U'\x00E6', U'\x00E7',
    U'\x00E8', U'\x00E9', U'\x00EA', U'\x00EB', U'\x00EC', U'\x00ED', U'\x00EE', U'\x00EF',
    U'\x00F0', U'\x00F1', U'\x00F2', U'\x00F3', U'\x00F4', U'\x00F5', U'\x00F6', U'\x00F7',
    U'\x00F8', U'\x00F9', U'\x00FA', U'\x00FB', U'\x00FC', U'\x00FD', U'\x00FE', U'\x00FF',
};

constexpr std::array<char32_t, 256> kWindows1252 = {
    U'\x0000', U'\x0001', U'\x0002', U'\x0003', U'\x0004', U'\x0005', U'\x0006', U'\x0007',
    U'\x0008', U'\x0009', U'\x000A', U'\x000B', U'\x000C', U'\x000D', U'\x000E', U'\x000F',
    U'\x0010', U'\x0011', U'\x0012', U'\x0013', U'\x0014', U'\x0015', U'\x0016', U'\x0017',
    U'\x0018', U'\x0019', U'\x001A', U'\x001B', U'\x001C', U'\x001D', U'\x001E', U'\x001F',
    U'\x0020', U'\x0021', U'\x0022', U'\x0023', U'\x0024', U'\x0025', U'\x0026', U'\x0027',
    U'\x0028', U'\x0029', U'\x002A', U'\x002B', U'\x002C', U'\x002D', U'\x002E', U'\x002F',
    U'\x0030', U'\x0031', U'\x0032', U'\x0033', U'\x0034', U'\x0035', U'\x0036', U'\x0037',
    U'\x0038', U'\x0039', U'\x003A', U'\x003B', U'\x003C', U'\x003D', U'\x003E', U'\x003F',
    U'\x0040', U'\x0041', U'\x0042', U'\x0043', U'\x0044', U'\x0045', U'\x0046', U'\x0047',
    U'\x0048', U'\x0049', U'\x004A', U'\x004B', U'\x004C', U'\x004D', U'\x004E', U'\x004F',
    U'\x0050', U'\x0051', U'\x0052', U'\x0053', U'\x0054', U'\x0055', U'\x0056', U'\x0057',
    U'\x0058', U'\x0059', U'\x005A', U'\x005B', U'\x005C', U'\x005D', U'\x005E', U'\x005F',
    U'\x0060', U'\x0061', U'\x0062', U'\x0063', U'\x0064', U'\x0065', U'\x0066', U'\x0067',
    U'\x0068', U'\x0069', U'\x006A', U'\x006B', U'\x006C', U'\x006D', U'\x006E', U'\x006F',
    U'\x0070', U'\x0071', U'\x0072', U'\x0073', U'\x0074', U'\x0075', U'\x0076', U'\x0077',
    U'\x0078', U'\x0079', U'\x007A', U'\x007B', U'\x007C', U'\x007D', U'\x007E', U'\x007F',
    U'\x20AC', kNone, U'\x201A', U'\x0192', U'\x201E', U'\x2026', U'\x2020', U'\x2021',
    U'\x02C6', U'\x2030', U'\x0160', U'\x2039', U'\x0152', kNone, U'\x017D', kNone,
    kNone, U'\x2018', U'\x2019', U'\x201C', U'\x201D', U'\x2022', U'\x2013', U'\x2014',
    U'\x02DC', U'\x2122', U'\x0161', U'\x203A', U'\x0153', kNone, U'\x017E', U'\x0178',
    U'\x00A0', U'\x00A1', U'\x00A2', U'\x00A3', U'\x00A4', U'\x00A5', U'\x00A6', U'\x00A7',
    U'\x00A8', U'\x00A9', U'\x00AA', U'\x00AB', U'\x00AC', U'\x00AD', U'\x00AE', U'\x00AF',
    U'\x00B0', U'\x00B1', U'\x00B2', U'\x00B3', U'\x00B4', U'\x00B5', U'\x00B6', U'\x00B7',
    U'\x00B8', U'\x00B9', U'\x00BA', U'\x00BB', U'\x00BC', U'\x00BD', U'\x00BE', U'\x00BF',
    U'\x00C0', U'\x00C1', U'\x00C2', U'\x00C3', U'\x00C4', U'\x00C5', U'\x00C6', U'\x00C7',
    U'\x00C8', U'\x00C9', U'\x00CA', U'\x00CB', U'\x00CC', U'\x00CD', U'\x00CE', U'\x00CF',
    U'\x00D0', U'\x00D1', U'\x00D2', U'\x00D3', U'\x00D4', U'\x00D5', U'\x00D6', U'\x00D7',
    U'\x00D8', U'\x00D9', U'\x00DA', U'\x00DB', U'\x00DC', U'\x00DD', U'\x00DE', U'\x00DF',
    U'\x00E0', U'\x00E1', U'\x00E2', U'\x00E3', U'\x00E4', U'\x00E5', U'\x00E6', U'\x00E7',
    U'\x00E8', U'\x00E9', U'\x00EA', U'\x00EB', U'\x00EC', U'\x00ED', U'\x00EE', U'\x00EF',
    U'\x00F0', U'\x00F1', U'\x00F2', U'\x00F3', U'\x00F4', U'\x00F5', U'\x00F6', U'\x00F7',
    U'\x00F8', U'\x00F9', U'\x00FA', U'\x00FB', U'\x00FC', U'\x00FD', U'\x00FE', U'\x00FF',
};
// clang-format on

}  // namespace

namespace latin1 {

char32_t to_unicode(std::uint8_t byte) { return kLatin1[byte]; }

}  // namespace latin1

namespace cp1252 {

std::optional<char32_t> to_unicode(std::uint8_t byte) {
  const char32_t ch = kWindows1252[byte];
  if (ch == kNone) return std::nullopt;
  return ch;
}

}  // namespace cp1252
