// Building, querying and releasing the rule registry.
#include "rule_registry.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "code_scan.h"
#include "memory.h"
#include "messages.h"
#include "platform.h"
#include "printable_name.h"
#include "rule_choice.h"
#include "rule_records.h"
#include "rule_store.h"
#include "rule_vocabulary.h"
#include "run_output.h"

namespace {

bool condition_fits(std::int32_t condition, const RunOptions& options) {
  switch (condition) {
    case COND_ALWAYS:
      return true;
    case COND_WITHOUT_F:
      return options.convertio == 0;
    case COND_WITH_F:
      return options.convertio == 1;
    case COND_WITH_M:
      return options.convertmem == 1;
    default:
      return false;
  }
}

// True when `rule_name` is exactly the `length` bytes at `span`; a NUL
// inside the span never matches, since no name holds one.
bool name_equals(const char* rule_name, const char* span, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i)
    if (rule_name[i] == '\0' || rule_name[i] != span[i]) return false;
  return rule_name[length] == '\0';
}

void mark_identifier_filter(RuleRegistry& registry, const char* name, std::size_t length) {
  const IdentifierFilterProbe probe = identifier_filter_probe(name, length);
  registry.identifier_filter[probe.word] |= probe.bits;
  if (registry.shortest_name == 0 || length < registry.shortest_name) registry.shortest_name = length;
}


// The user library's file in the converter's own directory. Never the
// platform's search path: it may name the current directory, and a library
// planted beside the sources being converted would run.
std::string user_library_path() { return platform::installed_file(platform::USER_LIBRARY_FILE); }

// The one line the converter writes to standard output.
void report_user_tables(ConverterRun& run) {
  const char* format = message_format(MessageId::KVR4001I);
  std::fprintf(stdout, format, tag::tmke);
  std::fflush(stdout);
  write_log(run, format, tag::tmke);
}

// In place of KVR4001I: the rules the run was given, raw in the log and
// printable on standard output.
void report_chosen_rules(ConverterRun& run) {
  const std::string words = rules_words(run.options.rules, run.options.no_standard);
  const char* format = message_format(MessageId::KVR4003I);
  const int length = std::snprintf(nullptr, 0, format, tag::tmke, words.c_str());
  std::string line(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(line.data(), line.size(), format, tag::tmke, words.c_str());
  line.pop_back();
  write_printable_line(stdout, line);
  std::fflush(stdout);
  write_log(run, format, tag::tmke, words.c_str());
}

void register_standard_tables(ConverterRun& run) {
  ConversionRule* const tables[] = {kvrticvt, kvrtacvt, kvrtvcvt, kvrtfcvt, kvrthcvt};
  register_tables(run, tables, std::size(tables));
}

// Links the rows of `table` whose condition fits into the chains, later rows
// ahead of earlier ones, and marks the identifier filters.
void register_rules(const ConverterRun& run, RuleRegistry& registry, ConversionRule* table) {
  for (ConversionRule* rule = table; rule->name != nullptr; ++rule) {
    if (!condition_fits(rule->condition, run.options)) continue;
    const std::size_t length = std::strlen(rule->name);
    const int h = rule_hash(rule->name, length);
    rule->link = registry.buckets[h];
    registry.buckets[h] = rule;
    ++registry.chained_rules;
    if ((rule->kind & (CALL_RULE_KINDS | NAME_RULE_KINDS | TAG_RULE_KINDS)) != 0 && length != 0)
      mark_identifier_filter(registry, rule->name, length);
  }
}

}  // namespace

int rule_hash(const char* text, std::size_t length) {
  std::size_t sum = 0;
  for (std::size_t i = 0; i < length && text[i] != '\0'; ++i) sum += static_cast<unsigned char>(text[i]);
  return static_cast<int>(sum % RULE_BUCKETS);
}

void register_tables(ConverterRun& run, ConversionRule* const* tables, std::size_t count) {
  RuleRegistry& registry = *run.registry;
  for (std::size_t i = 0; i < count; ++i) register_rules(run, registry, tables[i]);
  // Once for all: a user library's thousands of rules are indexed once.
  rebuild_rule_index(registry.index, registry.buckets, RULE_BUCKETS, registry.chained_rules);
}

void register_table(ConverterRun& run, ConversionRule* table) { register_tables(run, &table, 1); }

void build_registry(ConverterRun& run) {
  run.registry = static_cast<RuleRegistry*>(alloc_zeroed(sizeof(RuleRegistry)));
  if (load_user_tables(run)) {
    report_user_tables(run);
    return;
  }
  register_standard_tables(run);
}

void build_registry(ConverterRun& run, ChosenRules&& chosen) {
  run.registry = static_cast<RuleRegistry*>(alloc_zeroed(sizeof(RuleRegistry)));
  if (chosen.standard_only) register_standard_tables(run);
  else register_text_rules(run, std::move(chosen.rules));
  report_chosen_rules(run);
}

void register_text_rules(ConverterRun& run, const std::vector<TextRule>& rules) {
  RuleRecords records;
  for (const TextRule& rule : rules) add_record(records, rule);
  register_text_rules(run, std::move(records));
}

void register_text_rules(ConverterRun& run, RuleRecords&& records) {
  ConversionRule* table = make_text_table(run.registry->store, std::move(records));
  // Freed before the index is made, which reuses their pages.
  records = RuleRecords{};
  register_table(run, table);
}

bool load_user_tables(ConverterRun& run) {
  const std::string path = user_library_path();
  return !path.empty() && load_user_tables_from(run, path.c_str());
}

// A library file there was put there to be used: one that cannot be (no
// library, unreadable, unresolved symbols, a table missing) ends the run
// rather than let the standard tables pass for the user's.
bool load_user_tables_from(ConverterRun& run, const char* path) {
  switch (platform::check_library_file(path)) {
    case platform::LibraryFileCheck::missing:
      return false;
    case platform::LibraryFileCheck::unfit:
      report_fatal(MessageId::KVR4002E, tag::tmke, path);
    case platform::LibraryFileCheck::fit:
      break;
  }
  run.user_library = platform::open_library(path);
  if (run.user_library == nullptr) report_fatal(MessageId::KVR4002E, tag::tmke, path);
  ConversionRule* tables[RULE_TABLE_COUNT] = {};
  for (int t = 0; t < RULE_TABLE_COUNT; ++t) {
    // The tables are the library's writable data, whatever find_symbol says.
    const void* table = platform::find_symbol(run.user_library, user_export(static_cast<RuleTable>(t)));
    tables[t] = static_cast<ConversionRule*>(const_cast<void*>(table));
    if (tables[t] == nullptr) {
      platform::close_library(run.user_library);
      run.user_library = nullptr;
      report_fatal(MessageId::KVR4002E, tag::tmke, path);
    }
  }
  const void* clauses = platform::find_symbol(run.user_library, KVR_USER_NEEDS_TABLE);
  if (clauses != nullptr)
    attach_library_clauses(run.registry->store, tables, RULE_TABLE_COUNT, static_cast<const ConversionRule*>(clauses));
  ConversionRule* in_order[RULE_TABLE_COUNT];
  for (int i = 0; i < RULE_TABLE_COUNT; ++i) in_order[i] = tables[static_cast<int>(REGISTRATION_ORDER[i])];
  register_tables(run, in_order, RULE_TABLE_COUNT);
  return true;
}

const ConversionRule* rule_lookup(const RuleRegistry& registry, std::uint32_t mask, const char* name,
                                  std::size_t length) {
  if (registry.index.usable) return find_indexed_rule(registry.index, mask, name, length);
  const int bucket = rule_hash(name, length);
  for (const ConversionRule* rule = registry.buckets[bucket]; rule != nullptr; rule = rule->link)
    if ((rule->kind & mask) != 0 && name_equals(rule->name, name, length)) return rule;
  return nullptr;
}

bool rule_may_apply_at(const RuleRegistry& registry, const char* text, std::size_t start, std::size_t end,
                       std::size_t read_end) {
  const char* name = text + start;
  const std::size_t length = end - start;
  const char* blind_to = registry.fast_paths_blind_to;
  if (blind_to != nullptr && std::strlen(blind_to) == length && std::memcmp(blind_to, name, length) == 0)
    return false;
  // The bytes read are followed by newlines: the blanks end by read_end.
  const std::size_t at = skip_blanks(text, end);
  const char next = at < read_end ? text[at] : '\n';
  const std::uint32_t mask = next == '(' ? CALL_RULE_KINDS
                             : next == '/' || next == '\n' ? CALL_RULE_KINDS | NAME_RULE_KINDS | TAG_RULE_KINDS
                                                           : NAME_RULE_KINDS | TAG_RULE_KINDS;
  if (registry.index.usable) return indexed_rule_may_be(registry.index, mask, name, length);
  return rule_lookup(registry, mask, name, length) != nullptr;
}

void release_registry(ConverterRun& run) {
  if (run.registry != nullptr) {
    release_rule_index(run.registry->index);
    release_rule_store(run.registry->store);
  }
  free_block(run.registry);
  run.registry = nullptr;
  if (run.user_library != nullptr) {
    platform::close_library(run.user_library);
    run.user_library = nullptr;
  }
}

const ConversionRule* include_name_rule(const RuleRegistry& registry, char opener, const char* name,
                                        std::size_t length) {
  return rule_lookup(registry, include_rule_kinds(opener), name, length);
}

IncludeChange include_change(const ConversionRule& rule) {
  if ((rule.kind & SHOULD_BE_MODIFIED) != 0) return IncludeChange::mark;
  if ((rule.kind & HEADER_CONVERT) != 0) return IncludeChange::replace;
  if ((rule.kind & HEADER_DELETE) != 0) return IncludeChange::remove;
  return IncludeChange::none;
}

const char* include_replacement(const ConversionRule& rule) {
  return rule.replacement == nullptr ? "" : rule.replacement;
}
