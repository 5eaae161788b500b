// The tokens before an identifier: member access and declaration words.
#include "name_lead.h"

#include <cstring>

#include "c_bytes.h"
#include "code_scan.h"
#include "scan_context.h"
#include "tokenizer.h"

namespace {

// Words that start or continue a statement, so that a name after them is
// called: `return exit(1);`, `else sleep(2);`.
constexpr const char* STATEMENT_KEYWORDS[] = {"return", "else", "do", "case", "goto", "sizeof"};

bool is_keyword(const char* word, std::size_t size) {
  for (const char* keyword : STATEMENT_KEYWORDS)
    if (std::strlen(keyword) == size && std::memcmp(keyword, word, size) == 0) return true;
  return false;
}

bool ends_statement_part(char c) { return c == ';' || c == '{' || c == '}'; }

// "->": the ">" at `at` right after a "-" of the same statement.
bool is_arrow_head(const ScanContext& context, std::size_t at) {
  return at > context.input_start && context.buffer[at - 1] == '-';
}

void note_punctuation(NameLead& lead, char c, bool arrow_head) {
  lead.member_next = c == '.' || (c == '>' && arrow_head);
  if (ends_statement_part(c))
    lead.declaration = DeclarationLead::none;
  else if (c == '*' && lead.declaration != DeclarationLead::other)
    lead.declaration = DeclarationLead::words;
  else if (c != '*')
    lead.declaration = DeclarationLead::other;
}

}  // namespace

bool is_declaration_word(const char* text, std::size_t from, std::size_t to) {
  // A number is no word.
  return code_class(text, from) == CODE_IDENT && !(text[from] >= '0' && text[from] <= '9') &&
         !is_keyword(text + from, to - from);
}

void start_statement_lead(ScanContext& context) { context.names.declaration = DeclarationLead::none; }

void note_identifier(ScanContext& context, std::size_t from, std::size_t to) {
  NameLead& lead = context.names;
  lead.member_next = false;
  if (lead.declaration == DeclarationLead::other) return;
  lead.declaration = is_declaration_word(context.buffer, from, to) ? DeclarationLead::words : DeclarationLead::other;
}

void note_token(ScanContext& context, int token) {
  if (token == TOKEN_END || token == '\n' || token == TOKEN_COMMENT || is_blank_byte(token)) return;
  if (token == TOKEN_IDENT) {
    note_identifier(context, context.token_start, context.cur);
    return;
  }
  // A splice joins the lines as if it were not there.
  if (token == '\\' && splice_length(context.buffer, context.token_start, context.input_end) != 0) return;
  // Literals, include heads and names, bytes of their own: all other.
  const bool single = token >= 0 && token < 256 && token != TOKEN_LITERAL && token != TOKEN_ANGLE_NAME &&
                      token != TOKEN_QUOTE_NAME;
  note_punctuation(context.names, single ? static_cast<char>(token) : '\0',
                   is_arrow_head(context, context.token_start));
}

void note_plain_stretch(ScanContext& context, std::size_t from, std::size_t to) {
  // Read from its end: mostly punctuation there settles both at once.
  const char* text = context.buffer;
  NameLead& lead = context.names;
  bool settled = false;  // the member flag: by the stretch's last token
  bool words = false;    // declaration words seen since the last token that ends the reading
  for (std::size_t at = to; at > from;) {
    const std::size_t last = at - 1;
    const char c = text[last];
    if (code_class(text, last) == CODE_BLANK || splice_length(text, last, to + 1) != 0) {
      at = last;
      continue;
    }
    if (!settled) {
      settled = true;
      lead.member_next = c == '.' || (c == '>' && is_arrow_head(context, last));
    }
    if (code_class(text, last) == CODE_IDENT) {
      std::size_t start = last;
      while (start > from && code_class(text, start - 1) == CODE_IDENT) --start;
      if (!is_declaration_word(text, start, at)) {
        lead.declaration = DeclarationLead::other;
        return;
      }
      words = true;
      at = start;
      continue;
    }
    if (c == '*') {
      words = true;
      at = last;
      continue;
    }
    lead.declaration = ends_statement_part(c) ? (words ? DeclarationLead::words : DeclarationLead::none)
                                              : DeclarationLead::other;
    return;
  }
  if (words && lead.declaration != DeclarationLead::other) lead.declaration = DeclarationLead::words;
}

bool is_declared_name(const ScanContext& context) {
  return (context.flags & SCAN_SUB_CONTEXT) == 0 && context.names.declaration == DeclarationLead::words;
}
