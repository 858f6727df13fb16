/*
 * Shapes texts to a fixed width and writes them as bars. CENTER finishes through PADRT, and both
 * bars are padded by it too, so a short text wipes out what a longer one left.
 */
#include "console/status_bar.h"

#include "console/console.h"
#include "console/screen.h"
#include "state/state.h"

namespace console {
namespace {

constexpr int BARWIDTH = 79;

}  // namespace

Text PADRT(std::string_view text, int width) {
  if (width > 80) width = 80;
  record::ShortString<80> tmp = record::ShortString<80>::of(text);
  while (static_cast<int>(tmp.size()) < width) tmp += " ";
  Text r{};
  // A negative width cast to size_t would become huge, hence the test.
  if (width > 0) r.assign(tmp.view().substr(0, static_cast<std::size_t>(width)));
  return r;
}

Text CENTER(std::string_view text, int width) {
  record::ShortString<80> tmp = record::ShortString<80>::of(text);
  // For 34 characters in 79, 45 / 2 gives 22 blanks on the left and PADRT adds the other 23. A
  // negative margin skips the loop.
  int margin = (width - static_cast<int>(tmp.size())) / 2;
  record::ShortString<80> shifted{};
  for (; margin > 0; --margin) shifted += " ";
  shifted += tmp.view();
  return PADRT(shifted.view(), width);
}

void DISPLAYSTATUS(std::string_view text) {
  TEXTATTR = record::ACTATTR.attr(record::BARSLOT);
  GOTOXY(1, 1);
  WRITE(PADRT(record::TXTEQU[0].view(), BARWIDTH).view());
  GOTOXY(1, ROWS);
  WRITE(PADRT(text, BARWIDTH).view());
  TEXTATTR = record::ACTATTR.attr(record::BODYSLOT);
}

void DISPLAYERROR(std::string_view text) {
  DISPLAYSTATUS(text);
  state::KBKEY = CTRLKEY();
}

}  // namespace console
