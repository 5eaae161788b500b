// What the tokens before an identifier tell about it, kept in the
// context's NameLead (scan_context.h).
#pragma once

#include <cstddef>

#include "scan_context.h"

// Main context: a new statement starts.
void start_statement_lead(ScanContext& context);

// After a token the scan read ([token_start, cur)).
void note_token(ScanContext& context, int token);

// After the identifier [from, to).
void note_identifier(ScanContext& context, std::size_t from, std::size_t to);

// After the scan passed [from, to) at once, as tokens of their own: only
// blanks, identifiers and punctuation (no literal, comment or newline).
void note_plain_stretch(ScanContext& context, std::size_t from, std::size_t to);

// Whether an identifier the scan reads now is declared by its statement
// rather than called, should a function rule name it.
bool is_declared_name(const ScanContext& context);

// Whether the identifier [from, to) can be a declaration word.
bool is_declaration_word(const char* text, std::size_t from, std::size_t to);
