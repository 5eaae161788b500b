// The converter's index of conversion rules: the rules of one table library
// linked in place into 101 chains, hashed by the byte sum of the name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "conversion_rule.h"
#include "rule_index.h"

struct ChosenRules;
struct RuleRecords;
struct ConverterRun;
struct RuleStore;
struct TextRule;

inline constexpr int RULE_BUCKETS = 101;
// 2^13 words of 64 bits, two bits of one word a name: one load a lookup,
// and few false hits with thousands of rules.
inline constexpr unsigned IDENTIFIER_FILTER_WORD_BITS = 13;
inline constexpr std::size_t IDENTIFIER_FILTER_WORDS = std::size_t{1} << IDENTIFIER_FILTER_WORD_BITS;

struct RuleRegistry {
  ConversionRule* buckets[RULE_BUCKETS];  // chains through ConversionRule::link
  std::size_t chained_rules;              // in all the chains
  // Two bits each for the names of rules an identifier can meet (calls and
  // names): most identifiers find a bit of theirs clear and need no lookup.
  std::uint64_t identifier_filter[IDENTIFIER_FILTER_WORDS];
  std::size_t shortest_name;  // of those names; 0 when there is none
  // The chains' rules by name, remade by register_tables.
  RuleIndex index;
  // Rows made from text rules and the rules' clauses (rule_store.h); null
  // while there are none.
  RuleStore* store;
  // Tests only: the fast paths take this name for one without rules, a
  // fault on purpose that the comparison with the token loop must catch.
  const char* fast_paths_blind_to;
};

// Lookup masks: the kinds that may apply where a name stands.
inline constexpr std::uint32_t CALL_RULE_KINDS = FUNC_NAME_CONVERT | FUNC_ARG_CONVERT | SHOULD_BE_MODIFIED;
inline constexpr std::uint32_t NAME_RULE_KINDS = VAR_NAME_CONVERT | SHOULD_BE_MODIFIED_VAR;
// A tag is met only right after struct, union or enum, where no other
// rule of a name applies.
inline constexpr std::uint32_t TAG_RULE_KINDS = SHOULD_BE_MODIFIED_TAG;
inline constexpr std::uint32_t INCLUDE_RULE_KINDS = SHOULD_BE_MODIFIED | HEADER_CONVERT | HEADER_DELETE | HEADER_HIDE;
// The kinds an include may meet, by the byte that opens its name. A quoted
// name is found beside the including file first, so it is likely the
// program's own header (make's "getopt.h"): a header-hide rule, made for the
// C library's headers, passes it by.
inline constexpr std::uint32_t include_rule_kinds(char opener) {
  return opener == '"' ? INCLUDE_RULE_KINDS & ~std::uint32_t{HEADER_HIDE} : INCLUDE_RULE_KINDS;
}
static_assert(CALL_RULE_KINDS == 13 && NAME_RULE_KINDS == 130 && INCLUDE_RULE_KINDS == 360);

// Bucket of the first `length` bytes of `text`, or of all of it when a NUL
// comes first: their unsigned sum modulo 101.
int rule_hash(const char* text, std::size_t length);

// A name's place in the filter: a word and two bits of it, from its length
// and its first two and last two bytes (which tell the standard names from
// 99.96% of the identifiers in real code), so that the scan need not look at
// the bytes between.
struct IdentifierFilterProbe {
  std::size_t word;
  std::uint64_t bits;
};
inline IdentifierFilterProbe identifier_filter_probe(const char* name, std::size_t length) {
  const auto* first = reinterpret_cast<const unsigned char*>(name);
  const unsigned char* last = first + length - 1;
  const std::uint32_t head = length > 1 ? first[0] | std::uint32_t{first[1]} << 8 : first[0] * 0x101u;
  const std::uint32_t tail = length > 1 ? last[-1] | std::uint32_t{last[0]} << 8 : first[0] * 0x101u;
  const std::uint64_t key = (head | std::uint64_t{tail} << 16) ^ static_cast<std::uint64_t>(length) << 32;
  const std::uint64_t hash = key * 0x9E3779B97F4A7C15u;
  return IdentifierFilterProbe{static_cast<std::size_t>(hash >> (64 - IDENTIFIER_FILTER_WORD_BITS)),
                               std::uint64_t{1} << (hash >> 45 & 63) | std::uint64_t{1} << (hash >> 39 & 63)};
}

// False when no rule for a call or a name can be named by the `length`
// (at least 1) bytes at `name`; true means a lookup is needed.
inline bool identifier_may_have_rule(const RuleRegistry& registry, const char* name, std::size_t length) {
  const IdentifierFilterProbe probe = identifier_filter_probe(name, length);
  return (registry.identifier_filter[probe.word] & probe.bits) == probe.bits;
}

// For the fast paths: whether the identifier at [start, end) of `text`
// needs the token loop because its lookup there would find a rule. The
// filter answers most; past it the lookup is made with the mask the token
// loop would use: a "(" after blanks makes a call, any other byte a name,
// and a comment, a newline or the end of the bytes read at `read_end`, which
// may hide either, takes both.
bool rule_may_apply_at(const RuleRegistry& registry, const char* text, std::size_t start, std::size_t end,
                       std::size_t read_end);
inline bool fast_path_may_have_rule(const RuleRegistry& registry, const char* text, std::size_t start,
                                    std::size_t end, std::size_t read_end) {
  return identifier_may_have_rule(registry, text + start, end - start) &&
         rule_may_apply_at(registry, text, start, end, read_end);
}

// Links every row of `table` up to its terminator whose condition fits the
// run's -f and -m into run.registry, later rows ahead of earlier ones.
// Rows are never refused for their contents; a condition outside 0..3 skips
// the row.
void register_table(ConverterRun& run, ConversionRule* table);
// The same for `count` tables in turn, the index remade once.
void register_tables(ConverterRun& run, ConversionRule* const* tables, std::size_t count);

// Registers rules read as text (--rules), in their order: a later rule is
// met first. The rows and clauses are the registry's until it is released.
void register_text_rules(ConverterRun& run, const std::vector<TextRule>& rules);
void register_text_rules(ConverterRun& run, RuleRecords&& records);

// Allocates the registry and fills it from the user library when that is
// present (reporting KVR4001I to standard output and the log), otherwise
// from the standard tables.
void build_registry(ConverterRun& run);

// With rules chosen by --rules: allocates the registry and fills it from
// `chosen` alone, no user library looked for, and reports KVR4003I with
// the rules' words to standard output and the log.
void build_registry(ConverterRun& run, ChosenRules&& chosen);

// Loads the user library from the converter's own directory and registers
// its five tables, with the clauses of its sixth table when it has one;
// false when there is no such file. A file there that
// cannot be used ends the run with KVR4002E: no loadable library for this
// platform (checked before the loader sees it), one the loader refuses, or
// one that lacks a table.
bool load_user_tables(ConverterRun& run);

// As load_user_tables, for the library file at `path`.
bool load_user_tables_from(ConverterRun& run, const char* path);

// The first rule in `registry` whose name is exactly the `length` bytes at
// `name` (not terminated there) and whose kind shares a bit with `mask`;
// null when there is none.
const ConversionRule* rule_lookup(const RuleRegistry& registry, std::uint32_t mask, const char* name,
                                  std::size_t length);

// Frees the registry and unloads the user library. The rules' links are left.
void release_registry(ConverterRun& run);

// The rule for an include file name without its delimiters, opened by
// `opener`, or null.
const ConversionRule* include_name_rule(const RuleRegistry& registry, char opener, const char* name,
                                        std::size_t length);

// What a rule does to an include line: keeps the name and marks the line
// for hand work, puts its replacement in place of the name, or leaves the
// line to the UNIX build only; `none` for a rule of no include kind, which
// the registry never holds for a name looked up as an include.
enum class IncludeChange { mark, replace, remove, none };
IncludeChange include_change(const ConversionRule& rule);
// The name a replace rule puts in place ("" when it has none).
const char* include_replacement(const ConversionRule& rule);
