// Numbered documents: lines that say where they stand, so that a screen,
// a file or the line store shows at a glance which line went where.
//
// Every one comes from numbered_lines: a title, then "Line 001",
// "Line 002" ... (or another word before the number).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace test_support {

inline constexpr std::string_view NUMBERED_TITLE = "Numbered document";

// count lines: the title, then "<word> 001" up to "<word> count-1".
std::vector<std::string> numbered_lines(int count, std::string_view title = NUMBERED_TITLE,
                                        std::string_view word = "Line");

// The lines as a document text file holds them, each ended by CR LF.
std::string crlf_lines(const std::vector<std::string>& lines);

// Puts the numbered document in memory: the title in TXTEQU[0], "Line 001"
// ... in every other slot, and MAXENT = maxent.
void load_numbered_document(int maxent, std::string_view title = NUMBERED_TITLE);

// The numbered document's title and lines 1 to maxent as the dump writes
// them.
std::string numbered_document_file(int maxent);

// A document text file of n lines: "File title" (or the title given),
// then "File line 001" ... each ended by CR LF; and its lines.
std::string numbered_file(int lines, std::string_view title = "File title");
std::vector<std::string> numbered_file_lines(int lines, std::string_view title = "File title");

}  // namespace test_support
