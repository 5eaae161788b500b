// The standard rules, and merging rules files over them.
#include "rule_set.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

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

std::vector<TextRule> standard_rules() {
  std::vector<TextRule> rules;
  for (const RuleTable table : REGISTRATION_ORDER) {
    for (const ConversionRule* row = standard_table(table); row->name != nullptr; ++row) {
      TextRule rule{table, row->kind, row->condition, row->name,
                    row->replacement != nullptr ? row->replacement : "", {}, {}, {}};
      for (const ArgumentPiece* piece = row->arg_template; piece != nullptr; piece = piece->next)
        rule.pieces.push_back({piece->arg_number, piece->arg_number == 0 && piece->text != nullptr ? piece->text : ""});
      rules.push_back(std::move(rule));
    }
  }
  return rules;
}

void merge_rules(std::vector<TextRule>& rules, const std::vector<TextRule>& added) {
  // Rules by name, so that a few thousand added rules cost no quadratic scan.
  std::unordered_map<std::string_view, std::vector<std::size_t>> by_name;
  std::vector<bool> removed(rules.size() + added.size(), false);
  std::vector<const TextRule*> all;
  all.reserve(rules.size() + added.size());
  for (const TextRule& rule : rules) all.push_back(&rule);
  for (const TextRule& rule : added) all.push_back(&rule);
  for (std::size_t i = 0; i < all.size(); ++i) {
    std::vector<std::size_t>& same_name = by_name[all[i]->name];
    if (i >= rules.size()) {
      for (std::size_t earlier : same_name)
        if (!removed[earlier] && replaces(*all[i], *all[earlier])) removed[earlier] = true;
    }
    same_name.push_back(i);
  }
  std::vector<TextRule> merged;
  merged.reserve(all.size());
  for (std::size_t i = 0; i < all.size(); ++i)
    if (!removed[i]) merged.push_back(*all[i]);
  rules = std::move(merged);
}

std::vector<const TextRule*> rules_of_table(const std::vector<TextRule>& rules, RuleTable table) {
  std::vector<const TextRule*> of_table;
  for (const TextRule& rule : rules)
    if (rule.table == table) of_table.push_back(&rule);
  return of_table;
}
