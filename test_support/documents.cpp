/*
 * Builds numbered text as a list of lines, then either joins it into file contents or copies it
 * into the record's line store.
 */
#include "test_support/documents.h"

#include <cstdio>

#include "record/record.h"

namespace test_support {

std::vector<std::string> numbered_lines(int count, std::string_view title, std::string_view word) {
  std::vector<std::string> lines;
  // The title counts as a line: a count of 3 gives the title, 001 and 002, and a count of 0 gives
  // no lines.
  if (count > 0) lines.emplace_back(title);
  for (int i = 1; i < count; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, " %03d", i);
    lines.push_back(std::string(word) + number);
  }
  return lines;
}

std::string crlf_lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& line : lines) s += line + "\r\n";
  return s;
}

void load_numbered_document(int maxent, std::string_view title) {
  // Every slot is filled whatever maxent is, so lines past MAXENT are recognisable if they turn up
  // somewhere.
  const std::vector<std::string> lines = numbered_lines(record::LINECOUNT, title);
  for (int i = 0; i < record::LINECOUNT; ++i)
    record::TXTEQU[i] = lines[static_cast<std::size_t>(i)];
  record::MAXENT = static_cast<std::int16_t>(maxent);
}

// One more than maxent, for the title in slot 0: 30 gives 31 lines.
std::string numbered_document_file(int maxent) { return crlf_lines(numbered_lines(maxent + 1)); }

std::string numbered_file(int lines, std::string_view title) {
  return crlf_lines(numbered_file_lines(lines, title));
}

std::vector<std::string> numbered_file_lines(int lines, std::string_view title) {
  return numbered_lines(lines, title, "File line");
}

}  // namespace test_support
