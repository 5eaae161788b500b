// What the registry keeps for clauses and text rules.
#include "rule_store.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "rule_text.h"

struct RuleStore {
  // Stable addresses: rows and pieces point into these.
  std::deque<std::string> texts;
  std::vector<std::unique_ptr<ConversionRule[]>> tables;
  std::vector<std::unique_ptr<ArgumentPiece[]>> pieces;
  std::deque<std::vector<const char*>> header_lists;
  std::unordered_map<const ConversionRule*, RuleClauses> clauses;
};

namespace {

RuleStore& store_of(RuleStore*& store) {
  if (store == nullptr) store = new RuleStore;
  return *store;
}

const char* kept_text(RuleStore& store, const std::string& text) { return store.texts.emplace_back(text).c_str(); }

const char* const* header_list(RuleStore& store, std::vector<const char*> headers) {
  return headers.empty() ? nullptr : store.header_lists.emplace_back(std::move(headers)).data();
}

void add_clauses(RuleStore& store, const ConversionRule* rule, std::vector<const char*> needs,
                 std::vector<const char*> after_including) {
  if (needs.empty() && after_including.empty()) return;
  const std::size_t need_count = needs.size();
  const std::size_t after_count = after_including.size();
  store.clauses[rule] = RuleClauses{header_list(store, std::move(needs)), need_count,
                                    header_list(store, std::move(after_including)), after_count};
}

const ArgumentPiece* make_template(RuleStore& store, const std::vector<TemplatePiece>& pieces) {
  if (pieces.empty()) return nullptr;
  std::unique_ptr<ArgumentPiece[]>& made = store.pieces.emplace_back(new ArgumentPiece[pieces.size()]);
  for (std::size_t i = 0; i < pieces.size(); ++i)
    made[i] = ArgumentPiece{i + 1 < pieces.size() ? &made[i + 1] : nullptr, pieces[i].arg_number,
                            pieces[i].arg_number == 0 ? kept_text(store, pieces[i].text) : nullptr};
  return made.get();
}

}  // namespace

const RuleClauses* stored_clauses(const RuleStore* store, const ConversionRule* rule) {
  if (store == nullptr || store->clauses.empty()) return nullptr;
  const auto found = store->clauses.find(rule);
  return found == store->clauses.end() ? nullptr : &found->second;
}

bool store_has_clauses(const RuleStore* store) { return store != nullptr && !store->clauses.empty(); }

ConversionRule* make_text_table(RuleStore*& held, const std::vector<TextRule>& rules) {
  RuleStore& store = store_of(held);
  std::unique_ptr<ConversionRule[]>& table = store.tables.emplace_back(new ConversionRule[rules.size() + 1]());
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const TextRule& rule = rules[i];
    table[i] = ConversionRule{nullptr, rule.kind, rule.condition, kept_text(store, rule.name),
                              kind_takes_replacement(rule.kind) ? kept_text(store, rule.replacement) : nullptr,
                              make_template(store, rule.pieces)};
    std::vector<const char*> needs;
    for (const std::string& header : rule.needs) needs.push_back(kept_text(store, header));
    std::vector<const char*> after;
    for (const std::string& header : rule.after_including) after.push_back(kept_text(store, header));
    add_clauses(store, &table[i], std::move(needs), std::move(after));
  }
  return table.get();
}

void attach_library_clauses(RuleStore*& held, ConversionRule* const* tables, std::size_t count,
                            const ConversionRule* clauses_table) {
  using Key = std::tuple<std::string_view, std::uint32_t, std::int32_t>;
  std::map<Key, const ConversionRule*> first_of_key;
  for (std::size_t t = 0; t < count; ++t)
    for (const ConversionRule* rule = tables[t]; rule->name != nullptr; ++rule)
      first_of_key.emplace(Key{rule->name, rule->kind, rule->condition}, rule);
  std::map<const ConversionRule*, std::pair<std::vector<const char*>, std::vector<const char*>>> found;
  for (const ConversionRule* row = clauses_table; row->name != nullptr; ++row) {
    const auto rule = first_of_key.find(Key{row->name, row->kind, row->condition});
    if (rule == first_of_key.end() || row->replacement == nullptr) continue;
    auto& [needs, after] = found[rule->second];
    (row->arg_template != nullptr ? after : needs).push_back(row->replacement);
  }
  if (found.empty()) return;
  RuleStore& store = store_of(held);
  for (auto& [rule, headers] : found) add_clauses(store, rule, std::move(headers.first), std::move(headers.second));
}

void release_rule_store(RuleStore*& store) {
  delete store;
  store = nullptr;
}
