// The standard rules, and merging rules files over them.
#include "rule_set.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <functional>

namespace {

ConversionRule* standard_table(RuleTable table) {
  switch (table) {
    case RuleTable::function: return kvrtfcvt;
    case RuleTable::variable: return kvrtvcvt;
    case RuleTable::call_template: return kvrtacvt;
    case RuleTable::hand_work: return kvrticvt;
    case RuleTable::header: return kvrthcvt;
  }
  return nullptr;
}

// A rule that applies only after some include leaves the places before it
// to a rule without that clause, so it never takes that rule's place.
bool replaces(const TextRule& later, const TextRule& earlier) {
  if (!later.after_including.empty() && earlier.after_including.empty()) return false;
  return rules_compete(earlier.kind, earlier.condition, later.kind, later.condition);
}

}  // namespace

std::size_t standard_rule_count() {
  std::size_t count = 0;
  for (const RuleTable table : REGISTRATION_ORDER)
    for (const ConversionRule* row = standard_table(table); row->name != nullptr; ++row) ++count;
  return count;
}

void append_standard_rules(std::vector<TextRule>& rules) {
  rules.reserve(rules.size() + standard_rule_count());
  for (const RuleTable table : REGISTRATION_ORDER) {
    for (const ConversionRule* row = standard_table(table); row->name != nullptr; ++row) {
      TextRule& rule = rules.emplace_back(TextRule{table, row->kind, row->condition, row->name,
                                                   row->replacement != nullptr ? row->replacement : "", {}, {}, {}});
      for (const ArgumentPiece* piece = row->arg_template; piece != nullptr; piece = piece->next)
        rule.pieces.push_back({piece->arg_number, piece->arg_number == 0 && piece->text != nullptr ? piece->text : ""});
    }
  }
}

std::vector<TextRule> standard_rules() {
  std::vector<TextRule> rules;
  append_standard_rules(rules);
  return rules;
}

void merge_rules(std::vector<TextRule>& rules, std::vector<TextRule>&& added) {
  const std::size_t first_added = rules.size();
  rules.reserve(rules.size() + added.size());
  for (TextRule& rule : added) rules.push_back(std::move(rule));
  added.clear();
  merge_added_rules(rules, first_added);
}

void merge_added_rules(std::vector<TextRule>& rules, std::size_t first_added) {
  // Each rule linked to the one before it of its name, found through an
  // open table of the names (no allocation per rule), so that thousands of
  // added rules cost no quadratic scan. Indices of 32 bits: the tables are
  // touched at every start, and half the bytes are half the page faults.
  constexpr std::uint32_t NONE = 0xFFFFFFFF;
  std::vector<std::uint32_t> previous_of_name(rules.size(), NONE);
  std::size_t slots = 16;
  while (slots < rules.size() * 2) slots *= 2;
  std::vector<std::uint32_t> last_of_name(slots, NONE);
  std::vector<bool> removed(rules.size(), false);
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const std::string& name = rules[i].name;
    std::size_t slot = std::hash<std::string_view>{}(name) & (slots - 1);
    while (last_of_name[slot] != NONE && rules[last_of_name[slot]].name != name) slot = (slot + 1) & (slots - 1);
    previous_of_name[i] = last_of_name[slot];
    last_of_name[slot] = static_cast<std::uint32_t>(i);
    if (i < first_added) continue;
    for (std::uint32_t earlier = previous_of_name[i]; earlier != NONE; earlier = previous_of_name[earlier])
      if (!removed[earlier] && replaces(rules[i], rules[earlier])) removed[earlier] = true;
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rules.size(); ++i)
    if (!removed[i]) {
      if (kept != i) rules[kept] = std::move(rules[i]);
      ++kept;
    }
  rules.resize(kept);
}

void merge_rules(std::vector<TextRule>& rules, const std::vector<TextRule>& added) {
  merge_rules(rules, std::vector<TextRule>(added));
}

std::vector<const TextRule*> rules_of_table(const std::vector<TextRule>& rules, RuleTable table) {
  std::vector<const TextRule*> of_table;
  for (const TextRule& rule : rules)
    if (rule.table == table) of_table.push_back(&rule);
  return of_table;
}
