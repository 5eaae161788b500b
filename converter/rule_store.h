// What the rule registry owns besides the tables it links: the rows made
// from text rules (--rules) and the clauses of its rules. Made on the first
// clause or text rule, so the standard tables cost nothing here.
#pragma once

#include <cstddef>
#include <vector>

#include "conversion_rule.h"

struct RuleStore;
struct RuleRecords;

struct RuleClauses {
  const char* const* needs;
  std::size_t need_count;  // Win32 headers
  const char* const* after_including;
  std::size_t after_count;  // empty: from the first line
};

// The clauses of `rule`, or null; null `store` holds none.
const RuleClauses* stored_clauses(const RuleStore* store, const ConversionRule* rule);
bool store_has_clauses(const RuleStore* store);

// Rows made from `records`, in their order, owned by `store` (made when
// null) until it is released, each with its clauses, its texts those of
// the records, taken over; ended by a terminator row.
// Registered in this order, a later rule is met first, as the text merge
// intends.
ConversionRule* make_text_table(RuleStore*& store, RuleRecords&& records);

// Gives the rules of a library's five tables (in export order) the clauses
// of its clauses table. A row goes to the first rule of the five tables
// with its name, kind and condition; a row that names no rule, or no
// header, is not used. The headers stay the library's.
void attach_library_clauses(RuleStore*& store, ConversionRule* const* tables, std::size_t count,
                            const ConversionRule* clauses_table);

void release_rule_store(RuleStore*& store);
