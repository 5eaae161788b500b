// The rules a library is built from: the standard tables, and rules files
// merged over them.
#pragma once

#include <vector>

#include "rule_records.h"
#include "rule_text.h"

// The rules of the five standard tables, table after table in the order the
// converter registers them, in row order: registered in this order, a later
// rule is met first, as in merge_rules.
std::vector<TextRule> standard_rules();
// The same onto the end of `rules`, and how many there are.
void append_standard_rules(std::vector<TextRule>& rules);
std::size_t standard_rule_count();

// Adds `added` to `rules` in order. Each added rule first removes every rule
// before it that has its name and that one lookup of one run could find
// together with it, whatever table that rule stands in: the later rule is
// the one the converter will meet. A rule with "after including" removes
// only rules with that clause too: the others still serve the places
// before the include.
void merge_rules(std::vector<TextRule>& rules, const std::vector<TextRule>& added);
// The same, taking the added rules over.
void merge_rules(std::vector<TextRule>& rules, std::vector<TextRule>&& added);
// The same for the rules from `first_added` on, already at the end of `rules`.
void merge_added_rules(std::vector<TextRule>& rules, std::size_t first_added);

// The same for records: the standard rules onto the end, and a merge of
// the rules from `first_added` on.
void append_standard_records(RuleRecords& records);
void merge_added_records(RuleRecords& records, std::size_t first_added);

// The rules of one table, in order.
std::vector<const TextRule*> rules_of_table(const std::vector<TextRule>& rules, RuleTable table);
