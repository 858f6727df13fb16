// --load: a text file, or the document of another lisero program file,
// stored as the program file's document, without a terminal, by the same
// write-back as Esc after F9.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "exchange/plain_text.h"
#include "selfupdate/update_config.h"

namespace viewer {

// Reads file ("-" for standard input) as plain text, in the encoding found
// from the whole text or in `encoding`, puts its lines into the document in
// memory as the text load does (MAXENT at least 23, every slot after it
// empty), and writes the document into the running program's file. A text
// that is not UTF-8 is said in one line on err, with the encoding it was
// read in and how to name another, unless `encoding` named it; with
// translit, the look-alikes replace the characters that have one, and one
// line on err says how many. Without `encoding`, a file that holds a lisero
// document record (another copy of the program, for any machine) gives
// that document instead, its lines up to MAXENT and MAXENT as stored, and
// one line on err says so. Every problem goes to err as
// "PROGRAM: FILE:LINE:COLUMN: what", and then nothing is stored. Gives the
// exit code: 0 stored, 1 no document (unreadable, too large, problems, a
// program file whose record is damaged), 7 the program file could not be
// written and is as it was.
int load_document(const std::string& file, const std::string& program, std::FILE* err,
                  std::optional<exchange::Encoding> encoding = std::nullopt, bool translit = false);

// The lines that report a text's problems, one for each problem shown.
std::string describe_problems(const std::string& program, const std::string& file,
                              const exchange::PlainTextRead& read);

// The one line that says why the program file at path could not be written.
std::string describe_write_back_failure(const std::string& program, const std::string& path,
                                        const selfupdate::WriteBackResult& result);

}  // namespace viewer
