// The statement scanner and the writer of plain statements and conditional
// blocks, with the output and converted line counts.
#pragma once

#include <cstddef>
#include <string>

#include "scan_context.h"
#include "statement_text.h"

// Reads one statement: in the main context up to the newline that ends it
// (or the end of the input), in a sub-context the whole window. Identifiers
// and include names go to the recognisers; afterwards the conversion buffer
// holds the whole converted statement, or nothing when nothing was converted
// (a sub-context always gets its whole text). Returns the bytes scanned;
// in the main context 0 means the input is exhausted.
std::size_t scan_statement(ScanContext& context);

// Writes the scanned statement of the main context and makes the context
// ready for the next one; bytes a look-ahead read beyond the statement stay.
// Plain statements are held back in the input buffer and written in large
// blocks (before the next conditional block, at the end of the input, and
// on a fatal error), in order.
void flush_statement(ScanContext& context);

// At the start of a main-context statement: when it is an include line
// alone (as include_line_follows found, or as its bytes show), does with it
// what scan_statement and flush_statement would, without the token loop;
// false (the line at most handed out) when it is not.
bool convert_include_statement(ScanContext& context);

// The same for the run of include lines a judge converted ahead that holds
// that line, from it to the run's end at once; false when none does or it
// cannot be taken.
bool convert_include_run(ScanContext& context);

// At the start of a main-context statement with nothing of it handed out:
// when a judge converted it ahead, does with it what scan_statement and
// flush_statement would, from what the judge made; false otherwise.
bool take_statement_ahead(ScanContext& context);
// Passes the plain statements that come next in the main context (lines
// with nothing to convert), each as scan_statement and flush_statement would,
// and stops at the start of the first other one.
void pass_plain_statements(ScanContext& context);

// On a fatal error the held statements came before the failing one and
// belong in the output, after what was written: writes them, unchecked.
void write_held_unchecked(ConverterRun& run);

// Releases what a main context owns, its held text forgotten, and zeroes it.
void release_main_context(ScanContext& context);

// Writes one statement: plainly when `converted` is null, else as a
// conditional block (comment text, #ifndef, the text, then #else and the
// converted text unless `delete_block`, the should-be-modified line when
// asked, #endif). Every directive starts a line of its own. Adds the lines
// written to output_lines, and for a block to converted_lines too.
void write_conditional_block(ConverterRun& run, const char* text, std::size_t text_size, const char* converted,
                             std::size_t converted_size, bool should_modify, bool delete_block);

// Before the first line: a block with no UNIX text whose Win32 text is
// `headers` (of `header_lines` lines), the headers the conversions need
// when no include line can take them.
void write_header_block(ConverterRun& run, const std::string& headers, std::size_t header_lines);
