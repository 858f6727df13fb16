#include "viewer/state.h"

#include "console/video_buffer.h"

namespace viewer {

std::int16_t SEX = 1;
std::int16_t KEX = 0;
std::uint8_t KBKEY = 0;
bool UPDATED = false;
Status STATLINE{};
Status STATDUMP{};
record::ShortString<67> TMPDIR{};
record::ShortString<8> TMPNAME{};
record::ShortString<4> TMPEXT{};
record::ShortString<79> TMPPATH{};
std::uint16_t VIDEOSEG = console::COLORSEG;
std::string PROGRAMPATH;
ProgramDirectory PROGRAMDIR;

}  // namespace viewer
