// Fuzzes what --load makes of any bytes. Read as plain text, in the
// encoding found or in any one named, with look-alikes or without, they
// give either a document within the limits, made only of bytes that the
// viewer draws as glyphs, that is written and read back unchanged, or
// problems in the order of the text, each at a line of the text, and no
// document. Taken as a program file, they give a document within the
// record's ranges and nothing beyond it, a reason for a damaged record, or
// nothing where they hold no record and are no ELF file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <tuple>

#include "exchange/document_format.h"
#include "exchange/plain_text.h"
#include "exchange/program_document.h"
#include "exchange/text_encoding.h"

namespace {

using namespace exchange;

void require(bool ok) {
  if (!ok) std::abort();
}

bool acts_as_control(char c) {
  return c == 0x07 || c == 0x08 || c == 0x0A || c == 0x0D || c == 0x1A;
}

std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

void check_problems(const PlainTextRead& r, std::span<const std::uint8_t> bytes) {
  require(r.lines.empty());
  std::size_t line_ends = 0;
  for (const std::uint8_t b : bytes) line_ends += b == '\n' || b == '\r';
  std::size_t told_the_rest = 0;
  for (std::size_t i = 0; i < r.problems.size(); ++i) {
    const auto& p = r.problems[i];
    require(p.line >= 1 && static_cast<std::size_t>(p.line) <= line_ends + 1);
    require(p.column >= 0 && !p.what.empty());
    told_the_rest += p.what.find("(the rest of the file is)") != std::string::npos;
    if (i > 0) {
      const auto& q = r.problems[i - 1];
      require(std::tie(q.line, q.column) <= std::tie(p.line, p.column));
    }
  }
  require(told_the_rest <= 1);
}

void check_document(const PlainTextRead& r) {
  require(r.lines.size() <= static_cast<std::size_t>(record::LINECOUNT));
  for (const auto& line : r.lines) {
    require(line.len <= record::LINECAP);
    for (const char c : line.view()) require(c != 0 && !acts_as_control(c) && c != '\t');
  }
  if (r.lines.empty()) return;

  // Written as UTF-8 and read back: the same lines.
  const auto maxent = static_cast<std::int16_t>(r.lines.size() - 1);
  const std::string text = plain_text(r.lines, maxent, Glyphs::Unicode);
  const PlainTextRead back = read_plain_text(bytes_of(text));
  require(back.ok() && back.encoding == Encoding::Utf8 && back.lines.size() == r.lines.size());
  for (std::size_t i = 0; i < r.lines.size(); ++i)
    require(back.lines[i].view() == r.lines[i].view());
  // The ASCII stand-ins are plain text too, and read back line for line.
  const std::string ascii = plain_text(r.lines, maxent, Glyphs::Ascii);
  const PlainTextRead back_ascii = read_plain_text(bytes_of(ascii));
  require(back_ascii.ok() && back_ascii.lines.size() == r.lines.size());
  // The dump of the document, read as code page 437, is the document again
  // (a tab excepted, which it would expand).
  const std::string dump = format_document(r.lines, maxent);
  if (dump.find('\t') == std::string::npos) {
    const PlainTextRead back_dump = read_plain_text(bytes_of(dump), Encoding::Cp437);
    require(back_dump.ok() && back_dump.lines.size() == r.lines.size());
    for (std::size_t i = 0; i < r.lines.size(); ++i)
      require(back_dump.lines[i].view() == r.lines[i].view());
  }
}

void check_reading(std::span<const std::uint8_t> bytes, std::optional<Encoding> forced,
                   bool look_alikes = false) {
  const PlainTextRead r = read_plain_text(bytes, forced, look_alikes);
  require(look_alikes || r.replaced == 0);
  require(r.problems.size() <= PlainTextRead::kMaxProblems);
  require(r.problems.size() == std::min(r.problem_count, PlainTextRead::kMaxProblems));
  require(r.ok() == r.problems.empty());
  if (forced) require(r.encoding == *forced);
  if (!forced) {
    const EncodingFound found = find_encoding(bytes);
    require(r.encoding == found.encoding);
    // A stray byte is always a problem.
    require(!found.strays ||
            (!r.ok() && found.first_stray < bytes.size() && bytes[found.first_stray] >= 0x80));
  }
  if (r.ok()) {
    check_document(r);
  } else {
    check_problems(r, bytes);
  }
}

void check_program(std::span<const std::uint8_t> bytes) {
  const ProgramDocument doc = read_program_document(bytes);
  switch (doc.status) {
    case ProgramDocument::Status::NotAProgram: require(!starts_as_program(bytes)); break;
    case ProgramDocument::Status::Damaged: require(!doc.why.empty()); break;
    case ProgramDocument::Status::Taken:
      require(doc.offset + record::RECLEN <= bytes.size());
      require(doc.maxent >= record::PAGELEN && doc.maxent <= record::MAXLINE);
      for (const auto& line : doc.lines) require(line.len <= record::LINECAP);
      // Nothing of the record beyond its document.
      for (int i = doc.maxent + 1; i < record::LINECOUNT; ++i) require(doc.lines[i].len == 0);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  check_reading(bytes, std::nullopt);
  check_reading(bytes, Encoding::Utf8);
  check_reading(bytes, Encoding::Cp437);
  check_reading(bytes, Encoding::Cp1252);
  check_reading(bytes, Encoding::Latin1);
  check_reading(bytes, std::nullopt, true);
  check_program(bytes);
  return 0;
}
