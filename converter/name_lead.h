// What the tokens before an identifier tell about it, kept in the
// context's NameLead (scan_context.h).
#pragma once

#include <cstddef>

#include "scan_context.h"

// Main context: a new statement starts. A declaration's list goes on into
// it when its "," ended the last one.
void start_statement_lead(ScanContext& context);

// Whether the lead goes on into the next statement: a member name, a tag or a
// declarator may follow there. The passes of whole statements start only
// where it does not, and never pass a statement that may end so.
bool lead_goes_on(const NameLead& lead);

// Whether a declaration's "," was the last token: its next declarator follows.
bool declarator_next(const NameLead& lead);

// Between statements, as a statement that left the lead going on or not
// (a member name next, a later declarator next) would leave it.
void resume_lead(NameLead& lead, bool member_next, bool declarator_next);

// After a token the scan read ([token_start, cur)).
void note_token(ScanContext& context, int token);

// After the identifier [from, to).
void note_identifier(ScanContext& context, std::size_t from, std::size_t to);

// After a call was taken in with its argument list, up to its ")".
void note_call_taken(ScanContext& context);

// After the scan passed [from, to) at once, as tokens of their own: only
// blanks, identifiers and punctuation (no literal, comment or newline).
void note_plain_stretch(ScanContext& context, std::size_t from, std::size_t to);

// Whether an identifier the scan reads now is declared by its statement
// rather than called, should a function rule name it.
bool is_declared_name(const ScanContext& context);

// Whether the identifier [from, to) can be a declaration word.
bool is_declaration_word(const char* text, std::size_t from, std::size_t to);
