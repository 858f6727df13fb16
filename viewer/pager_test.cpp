// The pager on the in-memory device: start-up, paging, the one-line
// scrolls, the key dispatch, the F1 prompt and the ends of the run, checked
// as whole screens.
#include "viewer/pager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen.h"
#include "state/state.h"
#include "test_support/console_fixture.h"
#include "test_support/documents.h"
#include "test_support/keys.h"
#include "test_support/status_texts.h"

namespace viewer {
namespace {

using namespace state;
using console::MemoryDevice;
using console::VIDEO;
using test_support::PROMPT;

using test_support::END_TEXT;
using test_support::MID_TEXT;
using test_support::TOP_TEXT;

// The screen the pager must show at position sex of a numbered document:
// the title bar, lines sex to sex+22 (blank past maxent), the status bar
// and the block cell. Built cell by cell, independently of the console.
console::VideoBuffer page(int sex, int maxent, std::string_view status,
                          std::string_view title = test_support::NUMBERED_TITLE) {
  console::VideoBuffer v;
  v.fill(0x07);
  auto put = [&](int row, std::string_view text, std::uint8_t attr) {
    // Runs to column 79 whatever the length of text, so spaces carry the bar's attribute to its
    // end; column 80 is left to the caller.
    for (int c = 0; c < 79; ++c) {
      v.set(c + 1, row,
            c < static_cast<int>(text.size())
                ? static_cast<std::uint8_t>(text[static_cast<std::size_t>(c)])
                : ' ',
            attr);
    }
  };
  put(1, title, 0x1B);
  v.set(80, 1, ' ', 0x07);
  // The page reads up to lines[maxent], counted from 0, hence one more line than maxent.
  const std::vector<std::string> lines = test_support::numbered_lines(maxent + 1, title);
  for (int r = 0; r < 23; ++r) {
    const int line = sex + r;
    if (line > maxent) continue;
    const std::string& text = lines[static_cast<std::size_t>(line)];
    // Cells past the end of the text keep 07h. A scrolled-in row differs from a drawn one just
    // there, which the scroll tests rely on.
    for (std::size_t c = 0; c < text.size(); ++c) {
      v.set(static_cast<int>(c) + 1, r + 2, static_cast<std::uint8_t>(text[c]), 0x0F);
    }
  }
  put(25, status, 0x1B);
  v.set(80, 25, 0xDB, 0x70);
  return v;
}

class Pager : public test_support::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    test_support::load_numbered_document(184);
    PROGRAMPATH = "/usr/local/bin/lisero";
  }

  // Holds only when the status bar on screen is up to date: STATLINE and the drawn row 25 are
  // checked against the same text. After a bare one-line scroll they differ, so those tests build
  // their own screen.
  void expect_page(int sex, int maxent, std::string_view status) {
    EXPECT_EQ(SEX, sex);
    EXPECT_EQ(STATLINE.view(), status);
    const auto want = page(sex, maxent, status);
    EXPECT_EQ(VIDEO.text(), want.text());
    EXPECT_EQ(VIDEO.attrs(), want.attrs());
  }
};

TEST_F(Pager, FirstScreen) {
  const auto ended = run({});
  // The run stops because the keys ran out, not because the pager ended, so the program's screen
  // is still up.
  EXPECT_EQ(ended.code, MemoryDevice::kScriptEnded);
  expect_page(1, 184, TOP_TEXT);
  EXPECT_TRUE(device.program_screen);
  EXPECT_EQ(device.shown_col, 80);
  EXPECT_EQ(device.shown_row, 25);
  // The block cell, the bars and the page, as the user sees them.
  EXPECT_EQ(VIDEO.attrs().substr(0, 33), "1Bx79 07x1\n0Fx8 07x72\n0Fx8 07x72\n");
}

// The key lists are views of temporary arrays that live as long as the braced table they are
// written in. A Paging copied out of that table would be left with a dangling list.
struct Paging {
  const char* what;
  std::initializer_list<std::string_view> keys;
  int maxent;
  int sex;
  std::string_view status;
};

// PgDn adds 23 unless that passes maxent; then it goes to the last full page, maxent - 22. From 1,
// seven steps give 1 + 7 * 23 = 162 = 184 - 22. After three Downs they give 4 + 161 = 165, a short
// page, and one more would reach 188, so it falls back to 162. END_TEXT belongs to maxent - 22
// exactly, and wins over TOP_TEXT when maxent is 23.
TEST_F(Pager, PagingKeysAndPositionRules) {
  const Paging cases[] = {
      {"PgDn once", {"PgDn"}, 184, 24, MID_TEXT},
      {"PgDn to the last page",
       {"PgDn", "PgDn", "PgDn", "PgDn", "PgDn", "PgDn", "PgDn"},
       184,
       162,
       END_TEXT},
      {"PgDn past the end stays",
       {"PgDn", "PgDn", "PgDn", "PgDn", "PgDn", "PgDn", "PgDn", "PgDn"},
       184,
       162,
       END_TEXT},
      {"End", {"End"}, 184, 162, END_TEXT},
      {"End then Home", {"End", "Home"}, 184, 1, TOP_TEXT},
      {"PgUp at 24", {"PgDn", "PgUp"}, 184, 1, TOP_TEXT},
      {"PgUp on the first page", {"PgUp"}, 184, 1, TOP_TEXT},
      {"letters act as the keys", {"Q", "Q", "I"}, 184, 24, MID_TEXT},
      {"O and G", {"O", "G"}, 184, 1, TOP_TEXT},
      {"three Down then seven PgDn: a short page",
       {"Down", "Down", "Down", "PgDn", "PgDn", "PgDn", "PgDn", "PgDn", "PgDn", "PgDn"},
       184,
       165,
       MID_TEXT},
      {"Down on the short page does nothing",
       {"Down", "Down", "Down", "PgDn", "PgDn", "PgDn", "PgDn", "PgDn", "PgDn", "PgDn", "Down",
        "x"},
       184,
       165,
       MID_TEXT},
      {"PgDn from the short page",
       {"Down", "Down", "Down", "PgDn", "PgDn", "PgDn", "PgDn", "PgDn", "PgDn", "PgDn", "PgDn"},
       184,
       162,
       END_TEXT},
      {"MAXENT 23: PgDn stays on the only page", {"PgDn"}, 23, 1, END_TEXT},
      {"MAXENT 23: End", {"End"}, 23, 1, END_TEXT},
      {"MAXENT 23: Home", {"Home"}, 23, 1, END_TEXT},
      {"MAXENT 30: End", {"End"}, 30, 8, END_TEXT},
      {"MAXENT 30: PgDn lands past the last page", {"PgDn"}, 30, 24, MID_TEXT},
      {"MAXENT 276: End", {"End"}, 276, 254, END_TEXT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    test_support::load_numbered_document(c.maxent);
    run(c.keys);
    expect_page(c.sex, c.maxent, c.status);
  }
}

TEST_F(Pager, DownArrowScrollsOneLineAndLeavesTheBarsAlone) {
  run({"Down"});
  EXPECT_EQ(SEX, 2);
  EXPECT_EQ(STATLINE.view(), MID_TEXT) << "chosen, but not yet shown";
  auto want = page(2, 184, TOP_TEXT);
  // The row that the scroll blanked takes the body attribute.
  for (int c = 9; c <= 80; ++c) want.set(c, 24, ' ', 0x0F);
  EXPECT_EQ(VIDEO.text(), want.text());
  EXPECT_EQ(VIDEO.attrs(), want.attrs());
}

TEST_F(Pager, UpArrowScrollsBack) {
  run({"Down", "Down", "Up"});
  EXPECT_EQ(SEX, 2);
  auto want = page(2, 184, TOP_TEXT);
  for (int c = 9; c <= 80; ++c) {
    want.set(c, 2, ' ', 0x0F);
    want.set(c, 24, ' ', 0x0F);
  }
  EXPECT_EQ(VIDEO.text(), want.text());
  EXPECT_EQ(VIDEO.attrs(), want.attrs());
}

// An arrow at its limit is still an assigned key: it is ignored without a tone, unlike the keys in
// KeysThatBeep.
TEST_F(Pager, ArrowsThatCannotMoveDoNothing) {
  run({"Up"});
  EXPECT_EQ(device.bells, 0);
  expect_page(1, 184, TOP_TEXT);
  restart();
  run({"End", "Down", "Down"});
  EXPECT_EQ(device.bells, 0);
  expect_page(162, 184, END_TEXT);
}

TEST_F(Pager, UnassignedKeyBeepsAndRedrawsTheStatus) {
  run({"Down", "q"});
  EXPECT_EQ(device.bells, 1);
  EXPECT_EQ(device.delays, std::vector<int>{100});
  // After the Down alone, row 25 was out of date and row 24 had the scroll's attribute. Matching a
  // plain page here means that the redraw after the tone renews both.
  expect_page(2, 184, MID_TEXT);
}

TEST_F(Pager, KeysThatBeep) {
  // Codes are case-sensitive: "G" acts as Home, but "g" is unassigned. Each key arrives on its
  // own, so eight keys give eight tones.
  run({"q", "Enter", "g", "F6", "F9", "Left", "Tab", "\x7f"});
  EXPECT_EQ(device.bells, 8);
  expect_page(1, 184, TOP_TEXT);
}

// Keys that wait when a tone ends (a paste behind its first key, keys
// typed while the tone sounds) share that tone, so that an Esc behind 200
// of them acts within one tone's time; keys typed one by one each get a
// tone of their own.
TEST_F(Pager, KeysOfOneBurstShareOneTone) {
  device.push(test_support::named_key("q"));
  for (int i = 0; i < 199; ++i) device.push_typed_ahead(test_support::named_key("q"));
  // A valid key in the middle of the burst must not start a second tone for the q after it.
  device.push_typed_ahead(test_support::named_key("PgDn"));
  device.push_typed_ahead(test_support::named_key("q"));
  device.push_typed_ahead(test_support::named_key("Esc"));
  EXPECT_EQ(run({}).code, 0);
  EXPECT_EQ(device.bells, 1);
  EXPECT_EQ(device.delays, std::vector<int>{100});

  restart();
  // Cleared so that the 3 below counts the second run alone: one for the burst, one for q and one
  // for g.
  device.bells = 0;
  device.push(test_support::named_key("q"));
  device.push_typed_ahead(test_support::named_key("q"));
  EXPECT_EQ(run({"q", "g", "Esc"}).code, 0);
  EXPECT_EQ(device.bells, 3) << "the burst, then each key typed later";
}

TEST_F(Pager, EscGivesTheScreenBackAndEndsWithZero) {
  console::WRITE("the user's screen");
  console::GOTOXY(3, 4);
  // A copy of the cells taken before the run, since the pager draws over VIDEO itself.
  const auto users = VIDEO;
  const auto ended = run({"PgDn", "Esc", "x"});
  EXPECT_EQ(ended.code, 0);
  EXPECT_EQ(ended.shell_text, "");
  EXPECT_EQ(VIDEO, users);
  EXPECT_EQ(console::WHEREX(), 3);
  EXPECT_EQ(console::WHEREY(), 4);
  EXPECT_FALSE(device.program_screen);
  EXPECT_EQ(device.keys_left(), 1u);
}

TEST_F(Pager, CtrlCEndsAtOnceWithZero) {
  const auto ended = run({"PgDn", "C-c", "x"});
  EXPECT_EQ(ended.code, 0);
  EXPECT_EQ(ended.shell_text, "");
  EXPECT_FALSE(device.program_screen);
  EXPECT_EQ(device.keys_left(), 1u) << "no key after Ctrl-C is read";
  EXPECT_EQ(device.bells, 0);
}

// Unlike the Ctrl-C key, which ends with 0 and restores the screen, a break leaves text for the
// shell and the pager's screen in place.
TEST_F(Pager, BreakEndsWith255WithoutGivingTheScreenBack) {
  device.push_break();
  const auto ended = run({});
  EXPECT_EQ(ended.code, 255);
  EXPECT_EQ(ended.shell_text, "^C\r\n");
  EXPECT_TRUE(device.program_screen) << "the screen is not given back";
}

TEST_F(Pager, F1ShowsThePromptAndF1ClosesIt) {
  run({"PgDn", "F1"});
  EXPECT_EQ(STATDUMP.view(), PROMPT);
  EXPECT_EQ(PROMPT.size(), 79u);
  const auto want = page(24, 184, PROMPT);
  EXPECT_EQ(VIDEO.text(), want.text());
  restart();
  // ";" has the same code as F1 (59), so it opens the prompt, and F1 then closes it and brings the
  // earlier status back.
  run({"PgDn", ";", "F1"});
  expect_page(24, 184, MID_TEXT);
}

TEST_F(Pager, PromptClosingKeys) {
  struct Case {
    const char* what;
    std::initializer_list<std::string_view> keys;
    int code;
    int sex;
  };
  // At the prompt PgDn does not page, so SEX stays 24. A single Esc both closes the prompt and
  // ends the run.
  const Case cases[] = {
      {"Enter closes", {"PgDn", "F1", "Enter"}, MemoryDevice::kScriptEnded, 24},
      {"other keys show the prompt again",
       {"PgDn", "F1", "x", "PgDn", "F1"},
       MemoryDevice::kScriptEnded,
       24},
      {"Esc closes and ends the run", {"PgDn", "F1", "Esc"}, 0, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    const auto ended = run(c.keys);
    EXPECT_EQ(ended.code, c.code);
    EXPECT_EQ(SEX, c.sex);
    EXPECT_EQ(device.bells, 0) << "no tone at the prompt";
  }
}

TEST_F(Pager, PromptNamesTheDocumentFileAfterTheProgram) {
  struct Case {
    const char* path;
    const char* tmppath;
  };
  // The name is what follows the last slash or backslash, up to its first dot, cut to 8
  // characters, plus ".TXT". Dots in directories do not count: "/a.b/guide.v2.bin" gives
  // "guide.TXT".
  const Case cases[] = {
      {"/home/u/VIEW.EXE", "VIEW.TXT"},   {"/home/u/averylongname", "averylon.TXT"},
      {"/a.b/guide.v2.bin", "guide.TXT"}, {"", ".TXT"},
      {"C:\\UTIL\\VIEW.EXE", "VIEW.TXT"},
  };
  for (const auto& c : cases) {
    restart();
    PROGRAMPATH = c.path;
    run({});
    EXPECT_EQ(TMPPATH.view(), c.tmppath) << c.path;
    // The 3 covers the leading space and the ": " after the name; for VIEW.TXT that is 8 + 3 = 11
    // characters.
    EXPECT_EQ(STATDUMP.view().substr(0, TMPPATH.size() + 3),
              std::string(" ").append(c.tmppath).append(": "));
    EXPECT_EQ(STATDUMP.size(), 79u);
  }
}

TEST_F(Pager, MonochromeDisplayUsesTheMonochromeTable) {
  device.mode = 7;
  run({});
  EXPECT_EQ(VIDEOSEG, state::MONOSEG);
  EXPECT_EQ(VIDEO.attrs().substr(0, 22), "70x79 07x1\n0Fx8 07x72\n");
}

// The run brings damaged values into range in the record itself before End uses them: 300 becomes
// 276, so End gives 276 - 22 = 254, and -4 becomes 23, which gives 1.
TEST_F(Pager, DamagedRecordIsShownWithinItsLimits) {
  record::MAXENT = 300;
  record::TXTEQU[1].len = 200;
  run({"End"});
  EXPECT_EQ(record::MAXENT, 276);
  EXPECT_EQ(SEX, 254);
  EXPECT_EQ(record::TXTEQU[1].len, 79);
  restart();
  record::MAXENT = -4;
  run({"End"});
  EXPECT_EQ(record::MAXENT, 23);
  EXPECT_EQ(SEX, 1);
}

}  // namespace
}  // namespace viewer
