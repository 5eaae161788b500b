// The C source of a data-only user table library holding a rule set.
#pragma once

#include <string>
#include <vector>

#include "rule_text.h"

// A self-contained C file (it carries the record format itself) defining
// the five user tables as distinct, writable, exported arrays, each in the
// rules' order and ended by an all-zero row, empty ones included; and the
// clauses table when a rule has a clause.
std::string library_source(const std::vector<TextRule>& rules);

// Why a library cannot hold `rules` as the converter would meet them as
// text (a rule's clauses would go to another rule, or a rule that applies
// after an include would stand behind one a table met earlier keeps), or
// empty when it can.
std::string library_fault(const std::vector<TextRule>& rules);

// The export list of the Windows library: the five tables by ordinal 1 to 5,
// in the order of the standard library's, and by name; the clauses table
// as 6 when the rules have one.
std::string library_exports(const std::vector<TextRule>& rules);

// The record format's header, as the library source carries it.
extern const char* const CONVERSION_RULE_HEADER;
