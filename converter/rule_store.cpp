// What the registry keeps for clauses and text rules.
#include "rule_store.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "rule_records.h"

// Holds the memory behind text rules and the clauses of rules, which are kept beside the rows in a
// map keyed by a row's address. make_text_table turns records into one table,
// attach_library_clauses matches a library's clauses table to its rules, and both record through
// add_clauses what stored_clauses later finds. Rows and clauses hold raw pointers into these
// containers, so their contents must stay in place until release_rule_store deletes them all at
// once. A store is made on first use, and readers take a null one as empty.
struct RuleStore {
  // One block each for a text table's rows, pieces, texts and header
  // lists: thousands of rules cost a few allocations, not one per text.
  std::vector<std::unique_ptr<ConversionRule[]>> tables;
  std::vector<std::unique_ptr<ArgumentPiece[]>> pieces;
  // A growing outer vector moves the inner ones, which keep their buffers, so pointers into the
  // texts stay valid.
  std::vector<std::vector<char>> texts;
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

// The deque keeps its elements in place as it grows, so the returned array stays valid until the
// release.
const char* const* header_list(RuleStore& store, std::vector<const char*> headers) {
  return headers.empty() ? nullptr : store.header_lists.emplace_back(std::move(headers)).data();
}

void add_clauses(RuleStore& store, const ConversionRule* rule, const char* const* needs, std::size_t need_count,
                 const char* const* after_including, std::size_t after_count) {
  // A rule without clauses gets no entry, so stored_clauses answers null for it.
  if (need_count == 0 && after_count == 0) return;
  store.clauses[rule] = RuleClauses{need_count == 0 ? nullptr : needs, need_count,
                                    after_count == 0 ? nullptr : after_including, after_count};
}

}  // namespace

const RuleClauses* stored_clauses(const RuleStore* store, const ConversionRule* rule) {
  if (store == nullptr || store->clauses.empty()) return nullptr;
  const auto found = store->clauses.find(rule);
  return found == store->clauses.end() ? nullptr : &found->second;
}

bool store_has_clauses(const RuleStore* store) { return store != nullptr && !store->clauses.empty(); }

ConversionRule* make_text_table(RuleStore*& held, RuleRecords&& records) {
  RuleStore& store = store_of(held);
  // The rows point into the records' texts, kept as they are.
  const char* const texts = store.texts.emplace_back(std::move(records.texts)).data();
  const std::vector<RuleRecord>& rules = records.rules;
  // One row more than there are rules, zeroed by the empty parentheses: its null name ends the
  // table.
  ConversionRule* table = store.tables.emplace_back(new ConversionRule[rules.size() + 1]()).get();
  std::size_t piece_count = 0;
  std::size_t header_count = 0;
  // The blocks are sized exactly beforehand, because rows point into them and they cannot grow
  // later.
  for (const RuleRecord& rule : rules) {
    piece_count += rule.piece_count;
    header_count += rule.need_count + rule.after_count;
  }
  ArgumentPiece* piece = store.pieces.emplace_back(new ArgumentPiece[piece_count]).get();
  const char** header = store.text_header_lists.emplace_back(new const char*[header_count]).get();
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const RuleRecord& rule = rules[i];
    // A rule's pieces lie side by side and are linked in order: of two, the first points to the
    // second and the second to null.
    const ArgumentPiece* arg_template = rule.piece_count == 0 ? nullptr : piece;
    for (std::uint32_t p = 0; p < rule.piece_count; ++p, ++piece) {
      const RecordPiece& from = records.pieces[rule.first_piece + p];
      *piece = ArgumentPiece{p + 1 < rule.piece_count ? piece + 1 : nullptr, from.arg_number,
                             from.arg_number == 0 ? texts + from.text : nullptr};
    }
    table[i] = ConversionRule{nullptr, rule.kind, rule.condition, texts + rule.name,
                              kind_takes_replacement(rule.kind) ? texts + rule.replacement : nullptr, arg_template};
    // Taken before the loop moves header on. With first_header 5, two needs and one after, headers
    // 5 and 6 go to needs and 7 to after.
    const char* const* needs = header;
    for (std::uint32_t h = 0; h < rule.need_count; ++h) *header++ = texts + records.headers[rule.first_header + h];
    const char* const* after = header;
    for (std::uint32_t h = 0; h < rule.after_count; ++h)
      *header++ = texts + records.headers[rule.first_header + rule.need_count + h];
    add_clauses(store, &table[i], needs, rule.need_count, after, rule.after_count);
  }
  return table;
}

void attach_library_clauses(RuleStore*& held, ConversionRule* const* tables, std::size_t count,
                            const ConversionRule* clauses_table) {
  using Key = std::tuple<std::string_view, std::uint32_t, std::int32_t>;
  // emplace leaves an existing key alone, which is how the first rule of a key wins.
  std::map<Key, const ConversionRule*> first_of_key;
  for (std::size_t t = 0; t < count; ++t)
    for (const ConversionRule* rule = tables[t]; rule->name != nullptr; ++rule)
      first_of_key.emplace(Key{rule->name, rule->kind, rule->condition}, rule);
  std::map<const ConversionRule*, std::pair<std::vector<const char*>, std::vector<const char*>>> found;
  for (const ConversionRule* row = clauses_table; row->name != nullptr; ++row) {
    const auto rule = first_of_key.find(Key{row->name, row->kind, row->condition});
    if (rule == first_of_key.end() || row->replacement == nullptr) continue;
    // Only whether arg_template is null counts here: when set, the header goes to after_including,
    // otherwise to needs.
    auto& [needs, after] = found[rule->second];
    (row->arg_template != nullptr ? after : needs).push_back(row->replacement);
  }
  if (found.empty()) return;
  RuleStore& store = store_of(held);
  for (auto& [rule, headers] : found) {
    // Both counts are read first, since the moves below empty the vectors.
    const std::size_t need_count = headers.first.size();
    const std::size_t after_count = headers.second.size();
    const char* const* needs = header_list(store, std::move(headers.first));
    add_clauses(store, rule, needs, need_count, header_list(store, std::move(headers.second)), after_count);
  }
}

void release_rule_store(RuleStore*& store) {
  delete store;
  // The null lets a second release pass and a later rule start a fresh store.
  store = nullptr;
}
