// Fuzzes the plain-text reader: any bytes give either a document within
// the limits, made only of bytes that the viewer draws as glyphs, that is
// written and read back unchanged, or problems in the order of the text,
// each at a line of the text, and no document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <tuple>

#include "exchange/plain_text.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

bool acts_as_control(char c) {
  return c == 0x07 || c == 0x08 || c == 0x0A || c == 0x0D || c == 0x1A;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace exchange;
  const PlainTextRead r = read_plain_text({data, size});
  require(r.problems.size() <= PlainTextRead::kMaxProblems);
  require(r.problems.size() == std::min(r.problem_count, PlainTextRead::kMaxProblems));
  require(r.ok() == r.problems.empty());

  if (!r.ok()) {
    require(r.lines.empty());
    std::size_t line_ends = 0;
    for (std::size_t i = 0; i < size; ++i) line_ends += data[i] == '\n' || data[i] == '\r';
    for (std::size_t i = 0; i < r.problems.size(); ++i) {
      const auto& p = r.problems[i];
      require(p.line >= 1 && static_cast<std::size_t>(p.line) <= line_ends + 1);
      require(p.column >= 0 && !p.what.empty());
      if (i > 0) {
        const auto& q = r.problems[i - 1];
        require(std::tie(q.line, q.column) <= std::tie(p.line, p.column));
      }
    }
    return 0;
  }

  require(r.lines.size() <= static_cast<std::size_t>(record::LINECOUNT));
  for (const auto& line : r.lines) {
    require(line.len <= record::LINECAP);
    for (const char c : line.view()) require(c != 0 && !acts_as_control(c) && c != '\t');
  }
  if (r.lines.empty()) return 0;

  // Written as UTF-8 and read back: the same lines.
  const auto maxent = static_cast<std::int16_t>(r.lines.size() - 1);
  const std::string text = plain_text(r.lines, maxent, Glyphs::Unicode);
  const PlainTextRead back =
      read_plain_text({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  require(back.ok() && back.utf8 && back.lines.size() == r.lines.size());
  for (std::size_t i = 0; i < r.lines.size(); ++i)
    require(back.lines[i].view() == r.lines[i].view());
  // The ASCII stand-ins are plain text too, and read back line for line.
  const std::string ascii = plain_text(r.lines, maxent, Glyphs::Ascii);
  const PlainTextRead back_ascii =
      read_plain_text({reinterpret_cast<const std::uint8_t*>(ascii.data()), ascii.size()});
  require(back_ascii.ok() && back_ascii.lines.size() == r.lines.size());
  return 0;
}
