// The text of a conditional block, put down through any sink: the output's
// buffer on the scan's thread, a judge's buffer for include lines converted
// ahead. One place for the bytes a block is made of.
#pragma once

#include <cstddef>
#include <cstring>

#include "c_bytes.h"
#include "include_line_bytes.h"
#include "rule_registry.h"
#include "run_record.h"

// What opens every conditional block: the comment text and the define name.
// Set at the run's start and only read after, also by the judges' threads.
struct BlockOpening {
  const char* comment_text;  // null without -c
  std::size_t comment_length;
  const char* define_name;
};

inline BlockOpening block_opening(const ConverterRun& run) {
  return BlockOpening{run.comment_text, run.comment_length, run.options.defname};
}

inline constexpr char SHOULD_MODIFY_LINE[] = "/* @@@ PORTUN: Should be modified. @@@ */\n";

// Puts text that must be followed by a directive; returns its line count.
// A text without a line end of its own (no final newline, or a continued
// last line, as at the end of a file that ends in a backslash) gets the
// newlines it needs, so that the directive starts a line of its own.
// `lines` is the text's newline count.
template <class Put>
std::size_t put_counted_lines(Put& put, const char* text, std::size_t size, std::size_t lines) {
  put(text, size);
  if (size == 0) return lines;
  // A newline right after the text would be spliced away just the same.
  const bool ends_line = text[size - 1] == '\n' && !is_spliced_at(text, 0, size - 1);
  if (ends_line) return lines;
  const std::size_t added = text[size - 1] != '\n' && is_spliced_at(text, 0, size) ? 2 : 1;
  put("\n\n", added);
  return lines + added;
}

template <class Put>
std::size_t put_lines(Put& put, const char* text, std::size_t size) {
  return put_counted_lines(put, text, size, count_newlines(text, text + size));
}

template <class Put, std::size_t N>
void put_text(Put& put, const char (&text)[N]) {
  put(text, N - 1);
}

// The comment text and "#ifndef" line that open every block; returns their lines.
template <class Put>
std::size_t put_block_opening(Put& put, const BlockOpening& opening) {
  std::size_t lines = 1;
  if (opening.comment_text != nullptr) lines += put_lines(put, opening.comment_text, opening.comment_length);
  put_text(put, "#ifndef ");
  put(opening.define_name, std::strlen(opening.define_name));
  put_text(put, "\n");
  return lines;
}

// The block for the include line [start, found.newline] of `text` under a
// rule that makes `change`, with `replacement` for a replace; returns its
// lines. The line and its converted form are ended by a newline that no
// backslash continues: an include line holds none.
template <class Put>
std::size_t put_include_block(Put& put, const BlockOpening& opening, const char* text, std::size_t start,
                              const IncludeLine& found, IncludeChange change, const char* replacement) {
  const std::size_t end = found.newline + 1;
  std::size_t lines = put_block_opening(put, opening) + 2;  // the line, #endif
  put(text + start, end - start);
  if (change != IncludeChange::remove) {
    put_text(put, "#else\n");
    lines += 2;
    if (change == IncludeChange::replace) {
      const std::size_t size = std::strlen(replacement);
      put(text + start, found.open + 1 - start);
      put(replacement, size);
      put(text + found.close, end - found.close);
      // A table of the user's may hold anything.
      lines += count_newlines(replacement, replacement + size);
    } else {
      put(text + start, end - start);
      put_text(put, SHOULD_MODIFY_LINE);
      ++lines;
    }
  }
  put_text(put, "#endif\n");
  return lines;
}
