// The pager's start-up, its navigation loop, the F1 prompt and the exit.
//
// Every key but the two arrows leads to a full redraw: clear, up to 23
// document lines, title and status line. The arrows scroll the page by one
// line with the console's delete-line and insert-line, which leave rows 1
// and 25 as they are; the status text they choose shows at the next redraw.
#include "viewer/pager.h"

#include "console/console.h"
#include "console/screen.h"
#include "console/status_bar.h"
#include "exchange/dump_text.h"
#include "exchange/load_text.h"
#include "record/record.h"
#include "selfupdate/update_config.h"
#include "state/state.h"

namespace viewer {

using namespace console;
using namespace state;
using record::MAXENT;
using record::TXTEQU;

const std::string_view STATPGDN =
    " Top Of File:       End,       PgDn,          DnArrow,     F1:Switch, Esc:Exit ";
const std::string_view STATDFLT =
    " Mid Of File: Home, End, PgUp, PgDn, UpArrow, DnArrow,     F1:Switch, Esc:Exit ";
const std::string_view STATPGUP =
    " End Of File: Home,      PgUp,       UpArrow,              F1:Switch, Esc:Exit ";

namespace {

constexpr std::int16_t PAGE = record::PAGELEN;

std::uint8_t body_attr() { return record::ACTATTR.attr(record::BODYSLOT); }

void redraw() {
  CLSALL();
  GOTOXY(1, 2);
  TEXTATTR = body_attr();
  for (KEX = SEX; KEX <= SEX + PAGE - 1; ++KEX) {
    if (KEX <= MAXENT) WRITELN(TXTEQU[KEX].view());
  }
  DISPLAYSTATUS(STATLINE.view());
}

void scroll_down_one() {  // Up arrow: the page moves down, a line comes in at the top
  GOTOXY(1, 24);
  DELLINE();
  GOTOXY(1, 2);
  INSLINE();
  --SEX;
  GOTOXY(1, 2);
  WRITE(TXTEQU[SEX].view());
}

void scroll_up_one() {  // Down arrow: the page moves up, a line comes in at the bottom
  GOTOXY(1, 2);
  DELLINE();
  GOTOXY(1, 24);
  INSLINE();
  ++SEX;
  GOTOXY(1, 24);
  WRITE(TXTEQU[SEX + PAGE - 1].view());
}

bool closes_prompt(std::uint8_t key) {
  return key == FNK6 || key == FNK9 || key == FNK1 || key == ESCK || key == ENTK;
}

void f1_prompt() {
  do {
    DISPLAYERROR(STATDUMP.view());
    if (KBKEY == FNK6) exchange::DUMPTEXT();
    if (KBKEY == FNK9) exchange::LOADTEXT();
  } while (!closes_prompt(KBKEY));
  if (KBKEY == FNK9) SEX = 1;
}

void act_on_key() {
  switch (KBKEY) {
    case PGUP: SEX = static_cast<std::int16_t>(SEX - PAGE); break;
    case PGDN: SEX = static_cast<std::int16_t>(SEX + PAGE); break;
    case HOME: SEX = 1; break;
    case ENDF: SEX = static_cast<std::int16_t>(MAXENT - (PAGE - 1)); break;
    case ARUP:
      if (SEX > 1) scroll_down_one();
      break;
    case ARDN:
      if (SEX + (PAGE - 1) < MAXENT) scroll_up_one();
      break;
    case FNK1: f1_prompt(); break;
    case ESCK: break;
    default: BEEP();
  }
}

void position_rules() {
  STATLINE = STATDFLT;
  if (SEX < 1) SEX = 1;
  if (SEX > MAXENT) SEX = static_cast<std::int16_t>(MAXENT - (PAGE - 1));
  if (SEX == 1) STATLINE = STATPGDN;
  if (SEX == MAXENT - (PAGE - 1)) STATLINE = STATPGUP;
}

void start_up(Device& device) {
  start(device);
  record::CLAMPRECORD();
  if (MONOCHROME()) {
    VIDEOSEG = MONOSEG;
    record::ACTATTR = record::ATTRIB;
  } else {
    VIDEOSEG = COLORSEG;
    record::ACTATTR = record::COLORS;
  }
  PUSHSCREEN();
  TEXTATTR = body_attr();
  DISPLAYSTATUS("");
  SPLITPATH(PROGRAMPATH);
  TMPPATH = TMPNAME.view();
  TMPPATH += ".TXT";
  Text prompt = Text::of(" ");
  prompt += TMPPATH.view();
  prompt += ": F6:Dump Text, F9:Load Text (79 X 276),";
  STATDUMP = PADRT(prompt.view(), 59).view();
  STATDUMP += "F1:Switch, Esc:Exit ";
  SEX = 1;
  KBKEY = HOME;
  STATLINE = STATPGDN;
  UPDATED = false;
}

}  // namespace

void SPLITPATH(std::string_view path) {
  const auto last_sep = path.find_last_of("/\\:");
  const std::size_t name_at = last_sep == std::string_view::npos ? 0 : last_sep + 1;
  TMPDIR = path.substr(0, name_at);
  const std::string_view rest = path.substr(name_at);
  const auto dot = rest.find('.');
  TMPNAME = rest.substr(0, dot);
  TMPEXT = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot);
}

void PAGER(Device& device) {
  start_up(device);
  do {
    if (KBKEY != ARUP && KBKEY != ARDN) redraw();
    HIDECURSOR(80, 25);
    KBKEY = CTRLKEY();
    act_on_key();
    position_rules();
  } while (KBKEY != ESCK);
  if (UPDATED) selfupdate::UPDATECONFIG();
  POPSCREEN();
  end_run(0);
}

console::RunEnded run_program(Device& device) {
  try {
    PAGER(device);
  } catch (RunEnded& ended) {
    return ended;
  }
}

}  // namespace viewer
