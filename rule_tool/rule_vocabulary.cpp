// The words of the rules text.
#include "rule_vocabulary.h"

#include <string>

namespace {

// The header table fills all four places of kinds and so has no ending 0; loops over the list must
// stop at the end of the array too.
struct TableInfo {
  RuleTable table;
  std::string_view word;
  const char* standard_export;
  const char* user_export;
  std::uint32_t kinds[4];  // 0 ends the list
};

// The rows must stand in the order of the RuleTable values, because info uses the value as the
// index; a row out of place would give a table the words and kinds of another.
const TableInfo TABLES[RULE_TABLE_COUNT] = {
    {RuleTable::function, "function", "kvrtfcvt", KVR_USER_FUNCTION_TABLE, {FUNC_NAME_CONVERT, SPECIAL_CONVERT, 0, 0}},
    {RuleTable::variable, "variable", "kvrtvcvt", KVR_USER_VARIABLE_TABLE, {VAR_NAME_CONVERT, SHOULD_BE_MODIFIED_VAR, SHOULD_BE_MODIFIED_TAG, 0}},
    {RuleTable::call_template, "template", "kvrtacvt", KVR_USER_ARGUMENT_TABLE, {FUNC_ARG_CONVERT, 0, 0, 0}},
    {RuleTable::hand_work, "hand-work", "kvrticvt", KVR_USER_HAND_WORK_TABLE, {SHOULD_BE_MODIFIED, 0, 0, 0}},
    {RuleTable::header, "header", "kvrthcvt", KVR_USER_HEADER_TABLE, {HEADER_CONVERT, HEADER_DELETE, HEADER_HIDE, SHOULD_BE_MODIFIED}},
};

struct KindInfo {
  std::uint32_t kind;
  std::string_view word;
};

// The names of RuleKind, in lower case with hyphens.
const KindInfo KINDS[] = {
    {FUNC_NAME_CONVERT, "func-name-convert"}, {VAR_NAME_CONVERT, "var-name-convert"},
    {FUNC_ARG_CONVERT, "func-arg-convert"},   {SHOULD_BE_MODIFIED, "should-be-modified"},
    {SPECIAL_CONVERT, "special-convert"},     {HEADER_CONVERT, "header-convert"},
    {HEADER_DELETE, "header-delete"},         {SHOULD_BE_MODIFIED_VAR, "should-be-modified-var"},
    {HEADER_HIDE, "header-hide"},             {SHOULD_BE_MODIFIED_TAG, "should-be-modified-tag"},
};

// The converter's four lookups (the masks of the registry).
constexpr std::uint32_t LOOKUP_MASKS[] = {FUNC_NAME_CONVERT | FUNC_ARG_CONVERT | SHOULD_BE_MODIFIED,
                                          VAR_NAME_CONVERT | SHOULD_BE_MODIFIED_VAR, SHOULD_BE_MODIFIED_TAG,
                                          SHOULD_BE_MODIFIED | HEADER_CONVERT | HEADER_DELETE | HEADER_HIDE};

// Indexes without a check, so table must be one of the values that has a row.
const TableInfo& info(RuleTable table) { return TABLES[static_cast<int>(table)]; }

// Read at every line of a rule set: the words of one length mostly differ
// at an end, which settles most comparisons without a call to compare.
bool same_word(std::string_view known, std::string_view word) {
  // The sizes are compared first and an empty word is turned away before front and back are
  // called, which need at least one character.
  return known.size() == word.size() && !word.empty() && known.front() == word.front() &&
         known.back() == word.back() && known == word;
}

}  // namespace

std::string_view table_word(RuleTable table) { return info(table).word; }

// When no word matches, table keeps the value it had; callers must look at the result before using
// it.
bool table_from_word(std::string_view word, RuleTable& table) {
  for (const TableInfo& t : TABLES)
    if (same_word(t.word, word)) {
      table = t.table;
      return true;
    }
  return false;
}

const char* standard_export(RuleTable table) { return info(table).standard_export; }
const char* user_export(RuleTable table) { return info(table).user_export; }

// Gives an empty view for a kind that has no word. The views point at string literals and stay
// valid for the whole run.
std::string_view kind_word(std::uint32_t kind) {
  for (const KindInfo& k : KINDS)
    if (k.kind == kind) return k.word;
  return {};
}

// A known word does not settle that the kind fits the table of its line: should-be-modified
// belongs to both hand-work and header, and table_takes_kind decides on the pair.
bool kind_from_word(std::string_view word, std::uint32_t& kind) {
  for (const KindInfo& k : KINDS)
    if (same_word(k.word, word)) {
      kind = k.kind;
      return true;
    }
  return false;
}

bool table_takes_kind(RuleTable table, std::uint32_t kind) {
  // The test against 0 keeps the filler at the end of a list from matching a kind of 0.
  for (std::uint32_t k : info(table).kinds)
    if (k != 0 && k == kind) return true;
  return false;
}

std::string table_kinds_list(RuleTable table) {
  std::string list;
  for (std::uint32_t k : info(table).kinds) {
    // Stops at the first 0, so the variable table gives "var-name-convert, should-be-modified-var,
    // should-be-modified-tag" with no trailing comma.
    if (k == 0) break;
    if (!list.empty()) list += ", ";
    list += kind_word(k);
  }
  return list;
}

bool kind_takes_replacement(std::uint32_t kind) {
  return kind == FUNC_NAME_CONVERT || kind == VAR_NAME_CONVERT || kind == FUNC_ARG_CONVERT || kind == HEADER_CONVERT;
}

bool kind_takes_template(std::uint32_t kind) { return kind == FUNC_ARG_CONVERT; }

// The table matters for SHOULD_BE_MODIFIED alone, since that kind names a function in the
// hand-work table and a header in the header table.
bool kind_names_header(std::uint32_t kind, RuleTable table) {
  return kind == HEADER_CONVERT || kind == HEADER_DELETE || kind == HEADER_HIDE || (kind == SHOULD_BE_MODIFIED && table == RuleTable::header);
}

std::string_view condition_words(std::int32_t condition) {
  switch (condition) {
    case COND_WITHOUT_F:
      return "without -f";
    case COND_WITH_F:
      return "with -f";
    case COND_WITH_M:
      return "with -m";
    // COND_ALWAYS has no words, so the caller gets an empty view for it, as for any value not
    // listed above.
    default:
      return {};
  }
}

// Accepts just the three pairs that condition_words gives; "without -m" is refused, and condition
// is then left as it was.
bool condition_from_words(std::string_view first, std::string_view option, std::int32_t& condition) {
  if (first == "with" && option == "-f") condition = COND_WITH_F;
  else if (first == "without" && option == "-f") condition = COND_WITHOUT_F;
  else if (first == "with" && option == "-m") condition = COND_WITH_M;
  else return false;
  return true;
}

bool has_special_rewrite(std::string_view name) { return name == "free" || name == "sleep"; }

// Tells whether one run could meet both rules in the same lookup. Names are not looked at, so the
// caller must have matched them already.
bool rules_compete(std::uint32_t kind_a, std::int32_t condition_a, std::uint32_t kind_b, std::int32_t condition_b) {
  bool same_lookup = false;
  // Kinds are bits, and a pair competes if one mask holds both. SHOULD_BE_MODIFIED is in the first
  // and the last mask, so it competes with function kinds and with header kinds, though those do
  // not compete with each other through it.
  for (std::uint32_t mask : LOOKUP_MASKS) same_lookup = same_lookup || ((kind_a & mask) != 0 && (kind_b & mask) != 0);
  if (!same_lookup) return false;
  // Only -f with and without excludes each other; -m combines with either.
  const bool exclusive = (condition_a == COND_WITH_F && condition_b == COND_WITHOUT_F) ||
                         (condition_a == COND_WITHOUT_F && condition_b == COND_WITH_F);
  // Without -f against with -m gives true, since a run can have -m and lack -f; COND_ALWAYS
  // competes with every condition.
  return !exclusive;
}
