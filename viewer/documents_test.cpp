// The documents against the program's own tables: the README, the manual
// page and the built-in manual name the keys with the characters of the
// same key codes, the run-time error numbers and request sites that the
// program gives, the bytes that --load refuses, and its limits. A change
// on either side fails here until the other follows.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "charset/cp437.h"
#include "charset/utf8.h"
#include "exchange/plain_text.h"
#include "exchange/runtime_error.h"
#include "keys/key.h"
#include "keys/key_decoder.h"
#include "record/record.h"
#include "state/state.h"
#include "test_support/files.h"
#include "viewer/command_line.h"

namespace viewer {
namespace {

struct Document {
  const char* name;
  std::string text;
};

Document readme() { return {"README.md", test_support::read_file(LISERO_SOURCE_DIR "/README.md")}; }
Document manual_page() {
  return {"docs/lisero.1", test_support::read_file(LISERO_SOURCE_DIR "/docs/lisero.1")};
}
Document built_in() {
  return {"record/default_document.txt",
          test_support::read_file(LISERO_SOURCE_DIR "/record/default_document.txt")};
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines from the first that holds `from` up to, not including, the
// next that holds `to` (to the end where none does).
std::vector<std::string> part(const std::string& text, const std::string& from,
                              const std::string& to) {
  std::vector<std::string> out;
  bool in = false;
  for (const std::string& line : lines_of(text)) {
    if (in && line.find(to) != std::string::npos) break;
    if (!in && line.find(from) != std::string::npos) in = true;
    if (in) out.push_back(line);
  }
  return out;
}

// The first capture of `pattern` in any line, or "" where no line matches.
std::string found(const std::vector<std::string>& lines, const std::string& pattern) {
  const std::regex re(pattern);
  std::smatch m;
  for (const std::string& line : lines) {
    if (std::regex_search(line, m, re)) return m[1];
  }
  return {};
}

std::set<std::string> all_found(const std::vector<std::string>& lines, const std::string& pattern) {
  const std::regex re(pattern);
  std::set<std::string> out;
  for (const std::string& line : lines) {
    for (auto it = std::sregex_iterator(line.begin(), line.end(), re); it != std::sregex_iterator();
         ++it) {
      out.insert((*it)[1]);
    }
  }
  return out;
}

std::string escaped(const std::string& words) {
  return std::regex_replace(words, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// The character whose code is the key's: the key the documents name beside it.
std::string twin(std::uint8_t code) { return std::string(1, static_cast<char>(code)); }

struct PagerKey {
  const char* name;  // as the documents write it
  std::uint8_t code;
};

// The keys of the pages and of the F1 prompt, with the pager's codes.
constexpr PagerKey PAGE_KEYS[] = {
    {"PgDn", console::PGDN}, {"PgUp", console::PGUP},       {"Home", console::HOME},
    {"End", console::ENDF},  {"Down arrow", console::ARDN}, {"Up arrow", console::ARUP},
    {"F1", console::FNK1},
};
constexpr PagerKey PROMPT_KEYS[] = {{"F6", console::FNK6}, {"F9", console::FNK9}};

TEST(Documents, NameEachKeyWithTheCharacterOfItsCode) {
  const std::vector<std::string> readme_lines = lines_of(readme().text);
  const std::vector<std::string> page = lines_of(manual_page().text);
  const std::vector<std::string> manual = lines_of(built_in().text);
  for (const PagerKey& k : PAGE_KEYS) {
    SCOPED_TRACE(k.name);
    const std::string key = escaped(k.name);
    EXPECT_EQ(found(readme_lines, "^\\| " + key + " \\| `(.)` \\|"), twin(k.code)) << "README.md";
    EXPECT_EQ(found(page, "^\\.BR \"?" + key + "\"? \" \\(\" (\\S) \\)"), twin(k.code))
        << "docs/lisero.1";
    EXPECT_EQ(found(manual, "^│ " + key + " +│  (\\S)   │"), twin(k.code)) << "the built-in manual";
  }
  const std::vector<std::string> help = lines_of(std::string(keys_help()));
  for (const PagerKey& k : PROMPT_KEYS) {
    SCOPED_TRACE(k.name);
    const std::string key = escaped(k.name);
    EXPECT_EQ(found(readme_lines, key + " \\(`(.)`\\)"), twin(k.code)) << "README.md";
    EXPECT_EQ(found(page, "^\\.BR " + key + " \" \\(\" (\\S) \\)"), twin(k.code))
        << "docs/lisero.1";
    EXPECT_EQ(found(manual, key + " or (\\S) "), twin(k.code)) << "the built-in manual";
    EXPECT_EQ(found(help, key + " \\((\\S)\\)"), twin(k.code)) << "--help";
  }
  EXPECT_EQ(found(help, "F1 \\(or (\\S)\\)"), twin(console::FNK1)) << "--help";
}

// Every number that the run-time error stop can give: the DOS number of
// every errno value, for each kind of request.
std::set<std::string> runtime_error_numbers() {
  std::set<std::string> numbers;
  for (int err = 0; err < 4096; ++err) {
    for (const exchange::Access a :
         {exchange::Access::Read, exchange::Access::Write, exchange::Access::Other}) {
      char text[8];
      std::snprintf(text, sizeof text, "%03d", exchange::dos_error(err, a));
      numbers.insert(text);
    }
  }
  return numbers;
}

TEST(Documents, ListTheRunTimeErrorNumbersThatTheProgramGives) {
  const std::set<std::string> numbers = runtime_error_numbers();
  const std::string page = manual_page().text;
  EXPECT_EQ(all_found(part(page, ".SS Run-time errors", ".RE"), "^\\.B ([0-9]{3})$"), numbers)
      << "the list of docs/lisero.1";
  EXPECT_EQ(all_found(part(built_in().text, "═══ 7 ", "═══ 8 "), "(?:^| )([0-9]{3})  [a-z]"),
            numbers)
      << "the list of the built-in manual, page 7";
  // Wherever a document names one, it is one of them.
  for (const Document& d : {readme(), manual_page(), built_in()}) {
    for (const std::string& n : all_found(lines_of(d.text), "[Ee]rror (?:\\\\fB)?([0-9]{3})\\b")) {
      EXPECT_TRUE(numbers.contains(n)) << d.name << " names error " << n;
    }
  }
}

std::string site_text(exchange::Site s) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", unsigned{s.segment}, unsigned{s.offset});
  return text;
}

TEST(Documents, TheManualPageNamesEveryRequestSite) {
  namespace site = exchange::site;
  const std::set<std::string> sites = {
      site_text(site::DUMP_DELETE_BAK),    site_text(site::DUMP_RENAME_TXT),
      site_text(site::DUMP_WRITE_LINE),    site_text(site::DUMP_CLOSE),
      site_text(site::LOAD_EOF),           site_text(site::LOAD_READ_LINE),
      site_text(site::LOAD_REST_TEST),     site_text(site::LOAD_CLOSE),
      site_text(site::UPDATE_OPEN),        site_text(site::UPDATE_READ),
      site_text(site::UPDATE_CREATE_COPY), site_text(site::UPDATE_WRITE_COPY),
      site_text(site::UPDATE_SYNC),        site_text(site::UPDATE_RENAME),
      site_text(site::UPDATE_CLOSE)};
  EXPECT_EQ(all_found(part(manual_page().text, ".SS Run-time errors", ".SH"),
                      "^\\.B ([0-9A-F]{4}:[0-9A-F]{4})$"),
            sites);
}

// The bytes named as "NNh" in the manual page from the words `from` on to
// the first `to` after them.
std::set<int> bytes_named(const std::string& from, const std::string& to) {
  const std::string flat = std::regex_replace(manual_page().text, std::regex("\\s+"), " ");
  const auto at = flat.find(from);
  if (at == std::string::npos) return {};
  const std::string words = flat.substr(at, flat.find(to, at) - at);
  std::set<int> bytes;
  for (const std::string& hex : all_found({words}, "([0-9A-F]{2})h\\b")) {
    bytes.insert(std::stoi(hex, nullptr, 16));
  }
  return bytes;
}

// Whether --load takes a text of one line that holds these bytes.
bool taken(const std::string& text, exchange::Encoding encoding) {
  const std::string whole = "Title\nab" + text + "cd\n";
  const auto* data = reinterpret_cast<const std::uint8_t*>(whole.data());
  return exchange::read_plain_text({data, whole.size()}, encoding).ok();
}

TEST(Documents, TheManualPageNamesTheBytesThatLoadRefuses) {
  // In a code page 437 text: every byte that is not a line end.
  std::set<int> refused;
  for (int b = 0; b < 256; ++b) {
    if (b == '\n' || b == '\r') continue;
    if (!taken(std::string(1, static_cast<char>(b)), exchange::Encoding::Cp437)) refused.insert(b);
  }
  EXPECT_EQ(bytes_named("In code page 437, the bytes", "refused"), refused);
  // In UTF-8: the glyphs of code page 437 that the viewer would act on.
  std::set<int> glyphs;
  for (int b = 1; b < 256; ++b) {
    std::string glyph;
    utf8::append(glyph, cp437::to_unicode(static_cast<std::uint8_t>(b)));
    if (b != ' ' && !taken(glyph, exchange::Encoding::Utf8)) glyphs.insert(b);
  }
  EXPECT_EQ(bytes_named("the five glyphs of the bytes", "("), glyphs);
}

TEST(Documents, SayTheLimitsOfTheRecord) {
  const std::string body = std::to_string(record::MAXLINE) + " lines";
  const std::string width = std::to_string(record::LINECAP) + " characters";
  const std::string all = std::to_string(record::LINECOUNT) + " lines";
  const std::string page = std::to_string(record::PAGELEN) + " lines";
  const std::string name = std::to_string(decltype(state::TMPNAME)::capacity) + " characters";
  const auto says = [](const Document& d, const std::string& words) {
    // A line break of the source stands for a blank.
    const std::string flat = std::regex_replace(d.text, std::regex("\\s+"), " ");
    return flat.find(words) != std::string::npos;
  };
  for (const Document& d : {readme(), manual_page(), built_in()}) {
    EXPECT_TRUE(says(d, body)) << d.name << " does not say " << body;
    EXPECT_TRUE(says(d, width)) << d.name << " does not say " << width;
  }
  for (const Document& d : {manual_page(), built_in()}) {
    for (const std::string& words : {all, page, name}) {
      EXPECT_TRUE(says(d, words)) << d.name << " does not say " << words;
    }
  }
}

TEST(Documents, SayTheEscDelay) {
  const std::string ms = std::to_string(console::KeyDecoder::kDefaultEscDelayMs);
  const std::string page = std::regex_replace(manual_page().text, std::regex("\\s+"), " ");
  EXPECT_NE(page.find("any other value, it is " + ms + "."), std::string::npos) << "docs/lisero.1";
  EXPECT_NE(built_in().text.find("Esc acts after " + ms + " ms"), std::string::npos)
      << "the built-in manual";
}

}  // namespace
}  // namespace viewer
