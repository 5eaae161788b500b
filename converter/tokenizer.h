// Splits C text into the few token kinds the converter cares about. A token
// is the range [token_start, cur) of its context; nothing is copied.
#pragma once

#include "scan_context.h"

inline constexpr int TOKEN_IDENT = 'a';       // identifier or number
inline constexpr int TOKEN_LITERAL = 'b';     // string or character literal; include-directive head
inline constexpr int TOKEN_COMMENT = 'c';     // block or line comment (without its newline)
inline constexpr int TOKEN_ANGLE_NAME = 'd';  // <name> after an include head
inline constexpr int TOKEN_QUOTE_NAME = 'e';  // "name" after an include head
inline constexpr int TOKEN_END = -1;          // end of the input or of the window
// Every other byte, newline and each white-space byte included, is its own token.

// Main context, `cur` at a line start with the include detection pending:
// passes the blank lines that follow, already read, as next_token would
// (each only blanks and a newline, whose include detection finds nothing),
// handing them out at once; `cur` ends at the start of the next other line.
void pass_blank_lines(ScanContext& context);

// The plain tokenizer. Ends the run with KVR3002E, KVR3003E or KVR3004E
// (tag "mtkg", the input name and input_lines) on a broken literal or comment.
int read_token(ScanContext& context);

// read_token plus the include-directive detection; every other module reads
// tokens through this one.
int next_token(ScanContext& context);
