// What the registry keeps for clauses and text rules.
#include "rule_store.h"

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "rule_text.h"

struct RuleStore {
  // One block each for a text table's rows, pieces, texts and header
  // lists: thousands of rules cost a few allocations, not one per text.
  std::vector<std::unique_ptr<ConversionRule[]>> tables;
  std::vector<std::unique_ptr<ArgumentPiece[]>> pieces;
  std::vector<std::unique_ptr<char[]>> texts;
  std::vector<std::unique_ptr<const char*[]>> text_header_lists;
  // A library's header lists point at its own texts.
  std::deque<std::vector<const char*>> header_lists;
  std::unordered_map<const ConversionRule*, RuleClauses> clauses;
};

namespace {

RuleStore& store_of(RuleStore*& store) {
  if (store == nullptr) store = new RuleStore;
  return *store;
}

const char* const* header_list(RuleStore& store, std::vector<const char*> headers) {
  return headers.empty() ? nullptr : store.header_lists.emplace_back(std::move(headers)).data();
}

void add_clauses(RuleStore& store, const ConversionRule* rule, const char* const* needs, std::size_t need_count,
                 const char* const* after_including, std::size_t after_count) {
  if (need_count == 0 && after_count == 0) return;
  store.clauses[rule] = RuleClauses{need_count == 0 ? nullptr : needs, need_count,
                                    after_count == 0 ? nullptr : after_including, after_count};
}

// Copies of the texts, one after another in one block.
class TextBlock {
 public:
  TextBlock(RuleStore& store, std::size_t bytes) : at_(store.texts.emplace_back(new char[bytes]).get()) {}
  const char* keep(const std::string& text) {
    char* kept = at_;
    std::memcpy(kept, text.c_str(), text.size() + 1);
    at_ += text.size() + 1;
    return kept;
  }

 private:
  char* at_;
};

std::size_t text_bytes(const std::vector<TextRule>& rules, std::size_t& pieces, std::size_t& headers) {
  std::size_t bytes = 0;
  for (const TextRule& rule : rules) {
    bytes += rule.name.size() + rule.replacement.size() + 2;
    for (const TemplatePiece& piece : rule.pieces) bytes += piece.text.size() + 1;
    for (const std::string& header : rule.needs) bytes += header.size() + 1;
    for (const std::string& header : rule.after_including) bytes += header.size() + 1;
    pieces += rule.pieces.size();
    headers += rule.needs.size() + rule.after_including.size();
  }
  return bytes;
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
  std::size_t piece_count = 0;
  std::size_t header_count = 0;
  TextBlock texts(store, text_bytes(rules, piece_count, header_count));
  ConversionRule* table = store.tables.emplace_back(new ConversionRule[rules.size() + 1]()).get();
  ArgumentPiece* piece = store.pieces.emplace_back(new ArgumentPiece[piece_count]).get();
  const char** header = store.text_header_lists.emplace_back(new const char*[header_count]).get();
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const TextRule& rule = rules[i];
    const ArgumentPiece* arg_template = rule.pieces.empty() ? nullptr : piece;
    for (std::size_t p = 0; p < rule.pieces.size(); ++p, ++piece)
      *piece = ArgumentPiece{p + 1 < rule.pieces.size() ? piece + 1 : nullptr, rule.pieces[p].arg_number,
                             rule.pieces[p].arg_number == 0 ? texts.keep(rule.pieces[p].text) : nullptr};
    table[i] = ConversionRule{nullptr, rule.kind, rule.condition, texts.keep(rule.name),
                              kind_takes_replacement(rule.kind) ? texts.keep(rule.replacement) : nullptr,
                              arg_template};
    const char* const* needs = header;
    for (const std::string& need : rule.needs) *header++ = texts.keep(need);
    const char* const* after = header;
    for (const std::string& include : rule.after_including) *header++ = texts.keep(include);
    add_clauses(store, &table[i], needs, rule.needs.size(), after, rule.after_including.size());
  }
  return table;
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
  for (auto& [rule, headers] : found) {
    const std::size_t need_count = headers.first.size();
    const std::size_t after_count = headers.second.size();
    const char* const* needs = header_list(store, std::move(headers.first));
    add_clauses(store, rule, needs, need_count, header_list(store, std::move(headers.second)), after_count);
  }
}

void release_rule_store(RuleStore*& store) {
  delete store;
  store = nullptr;
}
