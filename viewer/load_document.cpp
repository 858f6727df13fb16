// --load: the text read whole, checked line by line, and written back into
// the program file only when all of it can be stored as written; or the
// document of another program file, taken whole from its record.
#include "viewer/load_document.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "exchange/load_text.h"
#include "exchange/program_document.h"
#include "record/record.h"
#include "selfupdate/program_file.h"
#include "state/state.h"
#include "viewer/input_file.h"
#include "viewer/shell_quote.h"

namespace viewer {
namespace {

constexpr int STORED = 0;
constexpr int NOT_A_DOCUMENT = 1;
constexpr int NOT_WRITTEN = 7;

// Far more than any document: 277 lines of 79 characters of three UTF-8
// bytes each, with their line ends, are some 66 kB. A larger input is
// refused before it is all read, so that a wrong file or an endless pipe
// cannot fill the memory. A program file, which holds a document record,
// may be larger.
constexpr std::size_t MAXINPUT = std::size_t{1} << 20;

std::size_t most_bytes(const std::vector<std::uint8_t>& head) {
  return exchange::starts_as_program(head) ? exchange::MAXPROGRAM : MAXINPUT;
}

// The text file as messages name it, quoted as the shell would read it.
std::string label_of(const std::string& file) {
  return file == "-" ? std::string("standard input") : shell_quote(file);
}

// The text of file, or a line on err saying why there is none.
bool read_input(const std::string& file, const std::string& program, std::FILE* err,
                std::vector<std::uint8_t>& bytes) {
  const std::string label = label_of(file);
  const InputRead got = read_input_file(file, bytes, most_bytes);
  if (!got.opened) {
    std::fprintf(err, "%s: %s: cannot open: %s\n", program.c_str(), label.c_str(),
                 std::strerror(got.error));
    return false;
  }
  const int why = got.error;
  if (why == EFBIG) {
    std::fprintf(err, "%s: %s: %s\n", program.c_str(), label.c_str(),
                 exchange::starts_as_program(bytes)
                     ? "more than 64 MiB, far more than a lisero program file"
                     : "more than 1 MiB, far more than a document of 277 lines of 79 characters");
    return false;
  }
  if (why != 0) {
    std::fprintf(err, "%s: %s: cannot read: %s\n", program.c_str(), label.c_str(),
                 std::strerror(why));
    return false;
  }
  return true;
}

// The lines into the document in memory, as the text load puts the lines
// it read.
void put_document(const std::vector<record::Line>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) record::TXTEQU[i] = lines[i].view();
  const exchange::LoadEnd end =
      exchange::finish_load(record::TXTEQU, static_cast<std::int16_t>(lines.size()) - 1);
  record::MAXENT = end.maxent;
}

// Another program's document, its title, MAXENT and lines up to MAXENT as
// they are stored there; the slots after it are emptied, as a load leaves
// them.
void put_program_document(const exchange::ProgramDocument& from) {
  for (int i = 0; i < record::LINECOUNT; ++i) {
    if (i <= from.maxent) {
      record::TXTEQU[i] = from.lines[i].view();
    } else {
      record::TXTEQU[i].clear();
    }
  }
  record::MAXENT = from.maxent;
}

// The line for a text that was found not to be UTF-8: the encoding it was
// read in, and how to have it read in another.
std::string not_utf8(exchange::Encoding found) {
  const std::string other = found == exchange::Encoding::Cp437
                                ? "--encoding cp1252 or latin1 reads it as Windows or Latin-1 text"
                                : "--encoding cp437 reads it as code page 437";
  return "not UTF-8; read as " + std::string(exchange::encoding_name(found)) + " (" + other + ")";
}

std::string reason(int err) {
  return err == 0 ? std::string() : " (" + selfupdate::describe_error(err) + ")";
}

// The document in memory into the running program's file.
int store_document(const std::string& program, std::FILE* err) {
  // A file-size limit makes the copy's write fail and be reported, instead
  // of ending the process half way.
  ignore_file_size_limit();
  const selfupdate::WriteBackResult result = selfupdate::write_back(selfupdate::running_program());
  if (result.ok()) return STORED;
  std::fputs(describe_write_back_failure(program, state::PROGRAMPATH, result).c_str(), err);
  return NOT_WRITTEN;
}

}  // namespace

std::string describe_problems(const std::string& program, const std::string& file,
                              const exchange::PlainTextRead& read) {
  // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) about a
  // chain of string additions here.
  const std::string at = program + ": " + label_of(file);
  std::string out;
  for (const auto& p : read.problems) {
    out.append(at).append(":").append(std::to_string(p.line));
    if (p.column > 0) out.append(":").append(std::to_string(p.column));
    out.append(": ").append(p.what).append("\n");
  }
  if (read.problem_count > read.problems.size()) {
    out.append(at).append(": ").append(std::to_string(read.problem_count - read.problems.size()));
    out.append(" more problems\n");
  }
  return out;
}

std::string describe_write_back_failure(const std::string& program, const std::string& path,
                                        const selfupdate::WriteBackResult& r) {
  using selfupdate::Request;
  if (path.empty()) {
    // No name to store into, and so none to show.
    return program + ": cannot store the document: " +
           (state::PROGRAMDIR.error == EBADF
                ? "a program started from a descriptor cannot store into itself"
                : "the program file's path cannot be told") +
           "\n";
  }
  std::string why;
  if (r.status == selfupdate::WriteBackResult::Status::NoRecord) {
    why = "it holds no document record (it is damaged, or not lisero)";
  } else if (r.fell_short) {
    why = "the new copy could not be written in full" + reason(r.err);
  } else {
    switch (r.failed) {
      case Request::Open:
        why = r.err == ENOENT ? "the program file is gone" : "the program file may not be written";
        break;
      case Request::Changed: why = "the file there is not the program that was started"; break;
      case Request::Read: why = "the program file cannot be read"; break;
      case Request::CreateCopy: why = "no new copy may be made in its directory"; break;
      case Request::WriteCopy:
      case Request::Sync: why = "the new copy cannot be written"; break;
      case Request::Rename: why = "the new copy cannot be put in its place"; break;
      case Request::Close:
      case Request::None: why = "the new copy cannot be closed"; break;
    }
    if (r.failed != Request::Changed) why += reason(r.err);
  }
  return program + ": cannot store the document in " + shell_quote(path) + ": " + why + "\n";
}

int load_document(const std::string& file, const std::string& program, std::FILE* err,
                  std::optional<exchange::Encoding> encoding, bool translit) {
  std::vector<std::uint8_t> bytes;
  if (!read_input(file, program, err, bytes)) return NOT_A_DOCUMENT;
  const std::string at = program + ": " + label_of(file) + ": ";
  if (!encoding) {
    const exchange::ProgramDocument from = exchange::read_program_document(bytes);
    if (from.status == exchange::ProgramDocument::Status::Damaged) {
      std::fprintf(err, "%s%s\n", at.c_str(), from.why.c_str());
      return NOT_A_DOCUMENT;
    }
    if (from.status == exchange::ProgramDocument::Status::Taken) {
      std::fprintf(err, "%sa lisero program file; its document is taken as stored\n", at.c_str());
      put_program_document(from);
      return store_document(program, err);
    }
  }
  const exchange::PlainTextRead read = exchange::read_plain_text(bytes, encoding, translit);
  if (!encoding && read.encoding != exchange::Encoding::Utf8)
    std::fprintf(err, "%s%s\n", at.c_str(), not_utf8(read.encoding).c_str());
  if (translit) {
    std::fprintf(err, "%s%zu character%s replaced by %s look-alike%s\n", at.c_str(), read.replaced,
                 read.replaced == 1 ? "" : "s", read.replaced == 1 ? "its" : "their",
                 read.replaced == 1 ? "" : "s");
  }
  if (!read.ok()) {
    std::fputs(describe_problems(program, file, read).c_str(), err);
    return NOT_A_DOCUMENT;
  }
  put_document(read.lines);
  return store_document(program, err);
}

}  // namespace viewer
