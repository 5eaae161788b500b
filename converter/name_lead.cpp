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

bool opens_bracket(char c) { return c == '(' || c == '['; }
bool closes_bracket(char c) { return c == ')' || c == ']'; }

std::size_t find_statement_part_end(const char* text, std::size_t from, std::size_t to) {
  while (from < to && !ends_statement_part(text[from])) ++from;
  return from;
}

// "->": the ">" at `at` right after a "-" of the same statement.
bool is_arrow_head(const ScanContext& context, std::size_t at) {
  return at > context.input_start && context.buffer[at - 1] == '-';
}

void enter(NameLead& lead, DeclarationLead declaration, std::uint32_t depth) {
  lead.declaration = declaration;
  lead.depth = depth;
}

bool is_tag_word(const char* word, std::size_t size) {
  return (size == 6 && (std::memcmp(word, "struct", 6) == 0)) || (size == 5 && std::memcmp(word, "union", 5) == 0) ||
         (size == 4 && std::memcmp(word, "enum", 4) == 0);
}

void read_identifier(NameLead& lead, bool declaration_word, bool tag_word) {
  lead.member_next = false;
  lead.tag_next = tag_word;
  switch (lead.declaration) {
    case DeclarationLead::none:
      enter(lead, declaration_word ? DeclarationLead::words : DeclarationLead::other, 0);
      lead.words = 1;
      return;
    case DeclarationLead::words:
      if (!declaration_word)
        enter(lead, DeclarationLead::other, 0);
      else if (lead.words < 2)
        ++lead.words;
      return;
    case DeclarationLead::list:
    case DeclarationLead::list_head:
      // The declarator's name, inside the parentheses its head opened.
      enter(lead, declaration_word ? DeclarationLead::declarator : DeclarationLead::other, lead.depth);
      return;
    case DeclarationLead::declarator:
    case DeclarationLead::initializer:
    case DeclarationLead::other:
      return;
  }
}

// Inside a declarator past its name, or an initializer: brackets nest, and
// a "," outside them starts the next declarator.
void read_in_declarator(NameLead& lead, char c) {
  if (opens_bracket(c)) {
    ++lead.depth;
  } else if (closes_bracket(c)) {
    if (lead.depth == 0)
      enter(lead, DeclarationLead::other, 0);
    else
      --lead.depth;
  } else if (lead.depth == 0 && c == ',') {
    enter(lead, DeclarationLead::list, 0);
  } else if (lead.depth == 0 && c == '=' && lead.declaration == DeclarationLead::declarator) {
    enter(lead, DeclarationLead::initializer, 0);
  }
}

// A byte of punctuation; '\0' stands for any other token (a literal, an
// include head or name, a byte of its own).
void read_punctuation(NameLead& lead, char c, bool arrow_head) {
  lead.member_next = c == '.' || (c == '>' && arrow_head);
  lead.tag_next = false;
  if (ends_statement_part(c)) {
    enter(lead, DeclarationLead::none, 0);
    return;
  }
  switch (lead.declaration) {
    case DeclarationLead::none:
      enter(lead, c == '*' ? DeclarationLead::words : DeclarationLead::other, 0);
      lead.words = 0;
      return;
    case DeclarationLead::words:
      if (c == '*') return;
      // Past the first declarator's name: its suffix, its initializer or
      // the next declarator. Fewer words make an expression: `f(x)`.
      if (lead.words < 2)
        enter(lead, DeclarationLead::other, 0);
      else if (opens_bracket(c))
        enter(lead, DeclarationLead::declarator, 1);
      else if (c == '=')
        enter(lead, DeclarationLead::initializer, 0);
      else if (c == ',')
        enter(lead, DeclarationLead::list, 0);
      else
        enter(lead, DeclarationLead::other, 0);
      return;
    case DeclarationLead::declarator:
    case DeclarationLead::initializer:
      read_in_declarator(lead, c);
      return;
    case DeclarationLead::list:
    case DeclarationLead::list_head:
      if (c == '*')
        enter(lead, DeclarationLead::list_head, lead.depth);
      else if (c == '(')
        enter(lead, DeclarationLead::list_head, lead.depth + 1);
      else
        enter(lead, DeclarationLead::other, 0);
      return;
    case DeclarationLead::other:
      return;
  }
}

}  // namespace

bool is_declaration_word(const char* text, std::size_t from, std::size_t to) {
  // A number is no word.
  return code_class(text, from) == CODE_IDENT && !(text[from] >= '0' && text[from] <= '9') &&
         !is_keyword(text + from, to - from);
}

void start_statement_lead(ScanContext& context) {
  NameLead& lead = context.names;
  if (!declarator_next(lead)) enter(lead, DeclarationLead::none, 0);
}

bool declarator_next(const NameLead& lead) { return lead.declaration == DeclarationLead::list; }

bool lead_goes_on(const NameLead& lead) { return lead.member_next || lead.tag_next || declarator_next(lead); }

void resume_lead(NameLead& lead, bool member_next, bool declarator_next) {
  lead.member_next = member_next;
  lead.tag_next = false;
  enter(lead, declarator_next ? DeclarationLead::list : DeclarationLead::none, 0);
}

void note_identifier(ScanContext& context, std::size_t from, std::size_t to) {
  read_identifier(context.names, is_declaration_word(context.buffer, from, to),
                  is_tag_word(context.buffer + from, to - from));
}

void note_call_taken(ScanContext& context) {
  // As its ")" would: an expression's, unless the call stands in an
  // initializer or a bound, whose brackets it keeps balanced.
  NameLead& lead = context.names;
  lead.member_next = false;
  lead.tag_next = false;
  if (lead.declaration != DeclarationLead::declarator && lead.declaration != DeclarationLead::initializer &&
      lead.declaration != DeclarationLead::other)
    enter(lead, DeclarationLead::other, 0);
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
  read_punctuation(context.names, single ? static_cast<char>(token) : '\0',
                   is_arrow_head(context, context.token_start));
}

void note_plain_stretch(ScanContext& context, std::size_t from, std::size_t to) {
  // Its tokens one by one, as note_token reads them; a stretch that leaves
  // its statement's declaration behind is skipped up to where a statement
  // part ends.
  const char* text = context.buffer;
  NameLead& lead = context.names;
  for (std::size_t at = from; at < to;) {
    const char c = text[at];
    if (code_class(text, at) == CODE_BLANK || splice_length(text, at, to + 1) != 0) {
      ++at;
      continue;
    }
    if (code_class(text, at) == CODE_IDENT) {
      const std::size_t start = at;
      while (at < to && code_class(text, at) == CODE_IDENT) ++at;
      read_identifier(lead, is_declaration_word(text, start, at), is_tag_word(text + start, at - start));
      continue;
    }
    read_punctuation(lead, c, is_arrow_head(context, at));
    ++at;
    if (lead.declaration != DeclarationLead::other) continue;
    // Nothing changes that up to the next ";", "{" or "}"; before the
    // stretch's end, only its last token's member flag is left to read.
    const std::size_t next = find_statement_part_end(text, at, to);
    if (next == to) {
      std::size_t last = to;
      while (last > at && (code_class(text, last - 1) == CODE_BLANK || splice_length(text, last - 1, to + 1) != 0))
        --last;
      if (last > at) {
        lead.member_next = text[last - 1] == '.' || (text[last - 1] == '>' && is_arrow_head(context, last - 1));
        std::size_t word = last;
        while (word > at && code_class(text, word - 1) == CODE_IDENT) --word;
        lead.tag_next = word < last && (word == at || code_class(text, word - 1) != CODE_IDENT) &&
                        is_tag_word(text + word, last - word);
      }
    }
    at = next;
  }
}

bool is_declared_name(const ScanContext& context) {
  if ((context.flags & SCAN_SUB_CONTEXT) != 0) return false;
  const DeclarationLead declaration = context.names.declaration;
  return declaration == DeclarationLead::words || declaration == DeclarationLead::list ||
         declaration == DeclarationLead::list_head;
}
