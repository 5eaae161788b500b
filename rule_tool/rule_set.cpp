// The standard rules, and merging rules files over them.
#include "rule_set.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

// Turns the converter's built-in tables into rules, in either the TextRule or the record form, and
// merges added rules over the ones before them. Both forms share one merge: merged_away marks the
// rules that lose their place, and keep_unremoved then closes the gaps without changing the order.
// The added rules must already stand at the end of the vector, with first_added as the index of
// the first. That position alone tells which rules may remove others.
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
bool replaces(bool later_after_including, std::uint32_t later_kind, std::int32_t later_condition,
              bool earlier_after_including, std::uint32_t earlier_kind, std::int32_t earlier_condition) {
  if (later_after_including && !earlier_after_including) return false;
  // The exemption is one-way: a later rule without the clause can still remove an earlier one that
  // has it.
  return rules_compete(earlier_kind, earlier_condition, later_kind, later_condition);
}

// Names are short: their length and up to eight bytes from each end mix
// well enough for an open table, for a fraction of a full hash's time.
std::size_t name_hash(std::string_view name) {
  // Both words start at zero, so a name shorter than eight bytes leaves the rest of head zero, and
  // tail stays zero up to eight. For 12 bytes, head takes bytes 0 to 7 and tail 4 to 11. Long
  // names that differ only in the middle collide, which costs extra probes but no wrong match, as
  // merged_away compares the names themselves.
  std::uint64_t head = 0;
  std::uint64_t tail = 0;
  const std::size_t size = name.size();
  std::memcpy(&head, name.data(), std::min<std::size_t>(size, sizeof head));
  if (size > sizeof head) std::memcpy(&tail, name.data() + size - sizeof tail, sizeof tail);
  const std::uint64_t mixed = (head * 0x9E3779B97F4A7C15ull ^ tail * 0xC2B2AE3D27D4EB4Full ^ size) * 0xFF51AFD7ED558CCDull;
  // Folds the high bits down, because the caller picks the slot from the low bits.
  return static_cast<std::size_t>(mixed ^ mixed >> 29);
}

// Which of `count` rules the rules from `first_added` on remove. Each rule
// linked to the one before it of its name, found through an open table of
// the names (no allocation per rule), so that thousands of added rules
// cost no quadratic scan. Indices of 32 bits: the tables are touched at
// every start, and half the bytes are half the page faults.
template <class NameOf, class Replaces>
std::vector<bool> merged_away(std::size_t count, std::size_t first_added, NameOf name_of, Replaces replaces_rule) {
  constexpr std::uint32_t NONE = 0xFFFFFFFF;
  std::vector<std::uint32_t> previous_of_name(count, NONE);
  // A power of two, so that a mask can replace the modulo, and at least twice the count, so that
  // probing always reaches a free slot: 100 rules get 256 slots.
  std::size_t slots = 16;
  while (slots < count * 2) slots *= 2;
  std::vector<std::uint32_t> last_of_name(slots, NONE);
  std::vector<bool> removed(count, false);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view name = name_of(i);
    std::size_t slot = name_hash(name) & (slots - 1);
    while (last_of_name[slot] != NONE && name_of(last_of_name[slot]) != name) slot = (slot + 1) & (slots - 1);
    // A slot holds the latest index of its name, and the older ones hang behind it. For a name at
    // 3, 7 and 9, the slot ends at 9, previous_of_name[9] is 7 and previous_of_name[7] is 3.
    previous_of_name[i] = last_of_name[slot];
    last_of_name[slot] = static_cast<std::uint32_t>(i);
    // Rules before first_added are only linked; they never remove one another.
    if (i < first_added) continue;
    // The chain also holds earlier added rules, so a later line of one file can remove an earlier
    // line. It runs on through removed rules, since older ones behind them may still have to go.
    for (std::uint32_t earlier = previous_of_name[i]; earlier != NONE; earlier = previous_of_name[earlier])
      if (!removed[earlier] && replaces_rule(i, earlier)) removed[earlier] = true;
  }
  return removed;
}

template <class Rule>
void keep_unremoved(std::vector<Rule>& rules, const std::vector<bool>& removed) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rules.size(); ++i)
    if (!removed[i]) {
      // Skips moving a rule onto itself, which could lose its strings' contents.
      if (kept != i) rules[kept] = std::move(rules[i]);
      ++kept;
    }
  rules.resize(kept);
}

// A null replacement or literal text becomes an empty string, since std::string must not be built
// from null.
TextRule standard_rule(RuleTable table, const ConversionRule& row) {
  TextRule rule{table, row.kind, row.condition, row.name, row.replacement != nullptr ? row.replacement : "", {}, {}, {}};
  for (const ArgumentPiece* piece = row.arg_template; piece != nullptr; piece = piece->next)
    rule.pieces.push_back({piece->arg_number, piece->arg_number == 0 && piece->text != nullptr ? piece->text : ""});
  return rule;
}

}  // namespace

// A row with a null name ends each table and is not counted.
std::size_t standard_rule_count() {
  std::size_t count = 0;
  for (const RuleTable table : REGISTRATION_ORDER)
    for (const ConversionRule* row = standard_table(table); row->name != nullptr; ++row) ++count;
  return count;
}

void append_standard_rules(std::vector<TextRule>& rules) {
  rules.reserve(rules.size() + standard_rule_count());
  for (const RuleTable table : REGISTRATION_ORDER) {
    for (const ConversionRule* row = standard_table(table); row->name != nullptr; ++row)
      rules.push_back(standard_rule(table, *row));
  }
}

std::vector<TextRule> standard_rules() {
  std::vector<TextRule> rules;
  append_standard_rules(rules);
  return rules;
}

// `added` must not be `rules` itself, as it is emptied once its rules are moved.
void merge_rules(std::vector<TextRule>& rules, std::vector<TextRule>&& added) {
  const std::size_t first_added = rules.size();
  rules.reserve(rules.size() + added.size());
  for (TextRule& rule : added) rules.push_back(std::move(rule));
  added.clear();
  merge_added_rules(rules, first_added);
}

void merge_added_rules(std::vector<TextRule>& rules, std::size_t first_added) {
  const std::vector<bool> removed = merged_away(
      rules.size(), first_added, [&rules](std::size_t i) { return std::string_view(rules[i].name); },
      [&rules](std::size_t later, std::size_t earlier) {
        const TextRule& l = rules[later];
        const TextRule& e = rules[earlier];
        return replaces(!l.after_including.empty(), l.kind, l.condition, !e.after_including.empty(), e.kind,
                        e.condition);
      });
  // Only now may the rules move: the names compared during the merge are views into them.
  keep_unremoved(rules, removed);
}

void merge_added_records(RuleRecords& records, std::size_t first_added) {
  std::vector<RuleRecord>& rules = records.rules;
  const std::vector<bool> removed = merged_away(
      rules.size(), first_added, [&records](std::size_t i) { return records.text(records.rules[i].name); },
      [&rules](std::size_t later, std::size_t earlier) {
        const RuleRecord& l = rules[later];
        const RuleRecord& e = rules[earlier];
        return replaces(l.after_count != 0, l.kind, l.condition, e.after_count != 0, e.kind, e.condition);
      });
  // Only the fixed-size records are compacted. Texts, pieces and headers of removed rules stay in
  // their arrays, so the offsets in the kept records remain valid.
  keep_unremoved(rules, removed);
}

void append_standard_records(RuleRecords& records) {
  const std::size_t count = standard_rule_count();
  records.rules.reserve(records.rules.size() + count);
  for (const RuleTable table : REGISTRATION_ORDER)
    for (const ConversionRule* row = standard_table(table); row->name != nullptr; ++row) {
      // The name goes in first, as in add_record, to keep the layout drop_records_from cuts by.
      // The piece count starts at 0 because the linked template's length is known only after the
      // walk below.
      RuleRecord record{table, row->kind, row->condition, add_record_text(records, row->name),
                        add_record_text(records, row->replacement != nullptr ? row->replacement : ""),
                        static_cast<std::uint32_t>(records.pieces.size()), 0,
                        static_cast<std::uint32_t>(records.headers.size()), 0, 0};
      for (const ArgumentPiece* piece = row->arg_template; piece != nullptr; piece = piece->next, ++record.piece_count)
        records.pieces.push_back({piece->arg_number, piece->arg_number != 0 ? NO_RECORD_TEXT
                                                     : add_record_text(records, piece->text != nullptr ? piece->text : "")});
      records.rules.push_back(record);
    }
}

void merge_rules(std::vector<TextRule>& rules, const std::vector<TextRule>& added) {
  // The copy selects the overload that takes its rules over, leaving the caller's `added`
  // untouched.
  merge_rules(rules, std::vector<TextRule>(added));
}

// The pointers lead into `rules`, so they hold only while that vector lives and is not grown or
// merged.
std::vector<const TextRule*> rules_of_table(const std::vector<TextRule>& rules, RuleTable table) {
  std::vector<const TextRule*> of_table;
  for (const TextRule& rule : rules)
    if (rule.table == table) of_table.push_back(&rule);
  return of_table;
}
