// The text load over the text stream, with the reading rules of the
// document text file.
#include "exchange/load_text.h"

#include "console/console.h"
#include "console/status_bar.h"
#include "exchange/document_format.h"
#include "exchange/file_request.h"
#include "exchange/text_file.h"
#include "state/state.h"

namespace exchange {
namespace {

// The load's messages in code page 437: » is AFh, ═ is CDh.
constexpr std::string_view LOADING = " \xAF\xAF\xCD\xCD\xAF Loading Text From: ";
constexpr std::string_view NOT_FOUND = " \xAF\xAF\xCD\xCD\xAF File Not Found: ";
constexpr std::string_view PRESS_ENTER = ", Press \"ENTER\".";
constexpr std::string_view TEXT_LOST =
    " \xAF\xAF\xCD\xCD\xAF Warning: Text may be lost!  Press \"ENTER\".";

}  // namespace

LoadEnd finish_load(std::span<record::Line, record::LINECOUNT> slots, std::int16_t kex) {
  while (kex < record::PAGELEN) slots[static_cast<std::size_t>(++kex)].clear();
  const std::int16_t maxent = kex;
  while (kex % record::PAGELEN != 0 && kex < record::MAXLINE) {
    slots[static_cast<std::size_t>(++kex)].clear();
  }
  // Every slot after the document is emptied too, to its last byte: the
  // write-back stores all 277 slots, and a copy that is given away must
  // carry nothing of the documents loaded into it before.
  for (std::size_t i = static_cast<std::size_t>(maxent) + 1; i < slots.size(); ++i)
    slots[i].clear();
  return {maxent, kex};
}

void LOADTEXT() {
  using state::KEX;
  using state::TMPPATH;

  console::Text status = console::Text::of(LOADING);
  status += TMPPATH.view();
  console::DISPLAYSTATUS(status.view());
  // Shown at once: a long file takes a while, and the status says why.
  console::PRESENT();

  TXTFILE.assign(TMPPATH.view());
  if (TXTFILE.reset() != 0) {
    console::Text error = console::Text::of(NOT_FOUND);
    error += TMPPATH.view();
    error += PRESS_ENTER;
    console::DISPLAYERROR(error.view());
    state::KBKEY = console::ENTK;
    return;
  }

  read_document_lines(TXTFILE, record::TXTEQU, KEX, [](ReadStep step) {
    stop_on_error(TXTFILE.take_error(),
                  step == ReadStep::EndTest ? site::LOAD_EOF : site::LOAD_READ_LINE);
  });
  const bool more = !at_document_end(TXTFILE);
  stop_on_error(TXTFILE.take_error(), site::LOAD_REST_TEST);
  if (more) console::DISPLAYERROR(TEXT_LOST);
  stop_on_error(TXTFILE.close(), site::LOAD_CLOSE);

  const LoadEnd end = finish_load(record::TXTEQU, KEX);
  record::MAXENT = end.maxent;
  KEX = end.kex;
  state::UPDATED = true;
}

}  // namespace exchange
