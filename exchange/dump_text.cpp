// The text dump and its backup rotation.
//
// The rotation goes by FILEOF: only a file that the program could open for
// reading and writing is deleted or renamed, and the text file only where
// the user may also move it. A read-only backup therefore
// survives, and the rename onto its name then fails (rename never replaces)
// with the run-time error stop, before anything is lost.
#include "exchange/dump_text.h"

#include <algorithm>

#include "console/status_bar.h"
#include "exchange/document_format.h"
#include "exchange/file_of.h"
#include "exchange/file_request.h"
#include "exchange/text_file.h"
#include "record/record.h"
#include "state/state.h"

namespace exchange {
namespace {

// " »»══» Dumping Text To: " and " »»══» Error: Unable to open: " in code
// page 437.
constexpr std::string_view DUMPING = " \xAF\xAF\xCD\xCD\xAF Dumping Text To: ";
constexpr std::string_view UNABLE = " \xAF\xAF\xCD\xCD\xAF Error: Unable to open: ";

using Name = record::ShortString<79>;

console::Text message(std::string_view text, const Name& name) {
  console::Text m = console::Text::of(text);
  m += name.view();
  return m;
}

}  // namespace

void DUMPTEXT() {
  using record::MAXENT;
  using record::TXTEQU;
  using state::KEX;
  using state::TMPPATH;

  console::DISPLAYSTATUS(message(DUMPING, TMPPATH).view());
  Name BAKPATH = Name::of(state::TMPNAME.view());
  BAKPATH += ".BAK";

  if (FILEOF(record::ShortString<255>::of(BAKPATH.view()))) {
    stop_on_error(delete_file(SystemName(BAKPATH).text), site::DUMP_DELETE_BAK);
  }
  // A text file that the user may change but not move (another's file in
  // a sticky directory) is left where it is, as one that the user may not
  // change: the create below then fails on it, and nothing is written.
  if (FILEOF(record::ShortString<255>::of(TMPPATH.view())) &&
      may_remove(SystemName(TMPPATH).text)) {
    stop_on_error(rename_file(SystemName(TMPPATH).text, SystemName(BAKPATH).text),
                  site::DUMP_RENAME_TXT);
  }

  TXTFILE.assign(TMPPATH.view());
  if (TXTFILE.rewrite() != 0) {
    console::DISPLAYERROR(message(UNABLE, TMPPATH).view());
    return;
  }
  // The record's invariant keeps MAXENT within the line store; the bound
  // keeps a damaged one from reading past it.
  const std::int16_t last = std::min<std::int16_t>(MAXENT, record::MAXLINE);
  for (std::int16_t i = 0; i <= last; ++i) {
    KEX = i;
    write_document_line(TXTFILE, TXTEQU[i]);
    stop_on_error(TXTFILE.take_error(), site::DUMP_WRITE_LINE);
  }
  stop_on_error(TXTFILE.close(), site::DUMP_CLOSE);
}

}  // namespace exchange
