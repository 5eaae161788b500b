// Scanning state over one text buffer: the main context reads the input line
// by line; a sub-context scans one argument of a call inside its parent's text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "include_run.h"
#include "run_record.h"

struct ConversionRule;

inline constexpr std::uint32_t SCAN_SHOULD_MODIFY = 1;  // follow the block with the should-be-modified line
inline constexpr std::uint32_t SCAN_SUB_CONTEXT = 2;    // a fixed window, never refilled
inline constexpr std::uint32_t SCAN_DELETE_BLOCK = 4;   // a deleted include: no #else part
// A conversion was applied. Its text may be empty (a user rule with an empty
// replacement at the start of a statement), so the conversion buffer alone
// cannot tell.
inline constexpr std::uint32_t SCAN_CONVERTED = 8;
// An include left out of the Win32 text and marked: the Win32 side holds
// only the headers put in there and the should-be-modified line.
inline constexpr std::uint32_t SCAN_LEAVE_OUT_MARKED = 16;

// The tokenizer's include detection. It belongs to the run's reading of the
// input: an argument's context starts with its parent's, which goes on with
// what the argument's scan left (capture_arguments hands it back).
struct IncludeDetection {
  bool include_pending = false;  // an include head was just returned: try a file name next
  bool at_line_start = true;     // the last plain token was a newline (or nothing was read yet)
};

// What the tokens before an identifier tell about it. A name right after
// "." or "->" is a member, which no rule can mean. A name with a function
// rule that stands where a declaration names what it declares is declared
// or defined there, not called: after declaration words only (in its
// statement, or since the statement's last ";", "{" or "}"): `extern void
// exit();`, `char *malloc();`, `int pipe(int fd[2]) {`; and at the head of
// every later declarator of the list: `static void a(), b();`, `char
// *malloc(), *getenv();`. A call in an initializer or an array bound stays a
// call: `int n = read(fd, b, 1), m;`. A declaration is told from an
// expression by its first two words (`int f(), x` declares; `f(), x` is a
// comma expression). Blanks, newlines, comments and a backslash that
// splices the next line on are no tokens here.
enum class DeclarationLead : unsigned char {
  none,         // no token since the statement's start or its last ";", "{", "}"
  words,        // declaration words only since then: identifiers other than
                // the statement keywords, and "*"
  declarator,   // a declaration's declarator past its name: its parameter
                // lists and array bounds
  initializer,  // a declarator's initializer, after its "="
  list,         // a declaration's "," between declarators, just read
  list_head,    // a later declarator's "*" and "(" before its name
  other,        // something else since then
};

struct NameLead {
  // The last token was "." or "->". Kept across statements in the main
  // context: a member name may stand on a line after its "->".
  bool member_next;
  // The last token was struct, union or enum: a tag next.
  bool tag_next;
  // Main context only: per statement, except that `list` goes on into the
  // next one (a list's declarators may stand on lines of their own).
  DeclarationLead declaration;
  std::uint8_t words;   // words: the identifiers among them, up to two (a declaration's least)
  std::uint32_t depth;  // declarator, initializer: brackets open; list_head: parentheses
};

// Every position is an offset from `buffer`, so growing the buffer (which may
// move it) invalidates none of them, and nothing needs rebasing.
struct ScanContext {
  ConverterRun* run;  // the run whose input this is; a sub-context's parent's
  ScanContext* link;  // next argument context of a chain (last argument first)
  const ScanContext* main_context;  // sub-context: the main context it scans a window of; null in that
  std::uint32_t flags;
  IncludeDetection detection;
  char* buffer;             // main context: owned input buffer; sub-context: the parent's
  std::size_t input_start;  // start of the current statement, or of the window
  std::size_t input_limit;  // capacity of the buffer, or end of the window
  std::size_t input_end;    // end of the lines handed to the scan so far, or end of the window
  std::size_t read_end;     // main context: end of the bytes read (lines not yet handed out follow input_end); newlines that are not input follow it
  std::size_t copy_mark;    // first byte not yet copied into the conversion buffer
  std::size_t item_start;   // stretch the current conversion names in the log
  std::size_t item_end;
  std::size_t saved;        // kept by the look-aheads of next_token
  std::size_t token_start;  // start of the token returned last
  std::size_t cur;          // next byte to read
  char* conv_start;         // conversion buffer, owned; null until first needed
  std::size_t conv_limit;   // its capacity
  std::size_t conv_end;     // length of the converted text so far
  bool input_exhausted;     // main context: the input reported its end
  NameLead names;           // what the tokens read so far tell about the next identifier
  std::size_t held_start;   // main context: plain statements flushed but not yet written start here...
  std::size_t held_counted; // ...and their lines up to here are counted in output_lines,
  std::int64_t held_counted_lines;  // ...which are the input's lines before it
  // Main context: the include line include_line_follows found, kept for
  // the conversion that follows.
  IncludeVerdict include_found;
};

// Appends the next whole line of the run's input to the main context's buffer
// (or the rest of the input when it has no final newline) and counts it in
// input_lines when it ends with a newline. Returns the bytes added, 0 at the
// end of the input. A read error ends the run with KVR1004E.
std::size_t refill_input(ScanContext& context);

// Main context: hands the bytes read up to `end` (at or after input_end) to
// the scan, `lines` newline-terminated lines of them, as refill_input would
// have handed them out line by line. The one place where reading moves on:
// the reader and every fast path come through it.
inline void hand_out_input(ScanContext& context, std::size_t end, std::int64_t lines) {
  context.input_end = end;
  context.run->input_lines += lines;
}

// Main context: whether the next block read would make the buffer grow.
bool input_is_full(const ScanContext& context);

// Main context: whether moving the bytes from input_start on to the front
// would free much and cost little.
bool input_is_cheap_to_compact(const ScanContext& context);

// Main context: moves the bytes from `keep` to the end of the bytes read to
// the front of the buffer, every position with them; each must be at or
// after `keep`.
void discard_input_before(ScanContext& context, std::size_t keep);

// Main context: hands out the lines up to the one holding the byte at
// `position` (which must have been read), each counted as refill_input
// counts it.
void hand_out_lines_through(ScanContext& context, std::size_t position);

// Gives the input buffer its first 256 bytes, or doubles its capacity.
void grow_input(ScanContext& context);

// The byte at `cur` as 0..255, `cur` moving on; -1 at the end of the window or
// of the input, leaving `cur` where it is so that a later call reads again.
inline int next_char(ScanContext& context) {
  if (context.cur == context.input_end) {
    if ((context.flags & SCAN_SUB_CONTEXT) != 0 || refill_input(context) == 0) return -1;
  }
  return static_cast<unsigned char>(context.buffer[context.cur++]);
}

// Steps back over the byte just read; -1 (the end) is never pushed back.
inline void unread_char(int value, ScanContext& context) {
  if (value != -1) --context.cur;
}

// Sets `cur` back to the start of the last token so that it is read again.
inline void rewind_to_token(ScanContext& context) { context.cur = context.token_start; }

// A new context over [start, end) of the parent's buffer. The parent's buffer
// must not move while the sub-context lives.
ScanContext* new_sub_context(const ScanContext& parent, std::size_t start, std::size_t end);

// Releases a chain of sub-contexts along `link`, with their conversion
// buffers; the windows belong to the parent. Null is an empty chain.
void free_sub_contexts(ScanContext* first);

