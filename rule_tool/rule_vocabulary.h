// The words of the rules text: tables, kinds and conditions, and which kind
// may stand in which table. The kinds' values are those of conversion_rule.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "conversion_rule.h"

// The five tables in the order of the library's exports.
enum class RuleTable { function, variable, call_template, hand_work, header };
inline constexpr int RULE_TABLE_COUNT = 5;
// The order in which the converter registers the tables of a library: a
// rule of a later table is met before one of an earlier table.
inline constexpr RuleTable REGISTRATION_ORDER[RULE_TABLE_COUNT] = {
    RuleTable::hand_work, RuleTable::call_template, RuleTable::variable, RuleTable::function, RuleTable::header};

// The largest argument number a template may name: the record's field is 32
// bits wide and the converter takes any positive value.
inline constexpr std::int64_t LARGEST_ARGUMENT_NUMBER = INT32_MAX;

std::string_view table_word(RuleTable table);
bool table_from_word(std::string_view word, RuleTable& table);

// The standard library's export and the user library's export of a table.
const char* standard_export(RuleTable table);
const char* user_export(RuleTable table);

std::string_view kind_word(std::uint32_t kind);  // empty for a value no word names
bool kind_from_word(std::string_view word, std::uint32_t& kind);
bool table_takes_kind(RuleTable table, std::uint32_t kind);
// The kinds a table takes, as their words separated by ", ".
std::string table_kinds_list(RuleTable table);

// What a rule of `kind` needs besides its name.
bool kind_takes_replacement(std::uint32_t kind);
bool kind_takes_template(std::uint32_t kind);
bool kind_names_header(std::uint32_t kind, RuleTable table);

// The condition's words after the rule ("with -f"), empty for COND_ALWAYS.
std::string_view condition_words(std::int32_t condition);
// The condition for the words after "with" or "without" and the option.
bool condition_from_words(std::string_view first, std::string_view option, std::int32_t& condition);

// The names the converter has a built-in rewrite for (kind special-convert).
bool has_special_rewrite(std::string_view name);

// Whether the converter could find both rules, of these kinds and conditions,
// at one place of one run: the same lookup takes both kinds and some run
// registers both.
bool rules_compete(std::uint32_t kind_a, std::int32_t condition_a, std::uint32_t kind_b, std::int32_t condition_b);
