// What the tokens before an identifier tell about it. A name right after
// "." or "->" is a member, which no rule can mean. A name with a function
// rule that follows declaration words only (in its statement, or since the
// statement's last ";", "{" or "}") is declared or defined there, not
// called: `extern void exit();`, `char *malloc();`, `int pipe(int fd[2]) {`.
// Blanks, newlines, comments and a backslash that splices the next line on
// are no tokens here.
#pragma once

#include <cstddef>

struct ScanContext;

enum class DeclarationLead : unsigned char {
  none,   // no token since the statement's start or its last ";", "{", "}"
  words,  // declaration words only since then: identifiers other than the
          // statement keywords, and "*"
  other,  // something else since then
};

struct NameLead {
  // The last token was "." or "->". Kept across statements in the main
  // context: a member name may stand on a line after its "->".
  bool member_next;
  DeclarationLead declaration;  // main context only: per statement
};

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
