// Writing a rule set as C.
#include "library_source.h"

#include <map>
#include <tuple>

#include "rule_set.h"

namespace {

// The RuleKind constant is the kind's word in upper case with underscores.
std::string kind_constant(std::uint32_t kind) {
  // A kind's word may hold only lower-case letters and hyphens: "a-b" becomes "A_B", while a digit
  // or a capital would be shifted to some other character. The result has to be a constant that
  // the carried header defines, or the library will not compile.
  std::string constant(kind_word(kind));
  for (char& c : constant) c = c == '-' ? '_' : static_cast<char>(c - 'a' + 'A');
  return constant;
}

// Any value without a case of its own is written as COND_ALWAYS, so a new condition needs a case
// here or its rules would apply unconditionally.
const char* condition_constant(std::int32_t condition) {
  switch (condition) {
    case COND_WITHOUT_F: return "COND_WITHOUT_F";
    case COND_WITH_F: return "COND_WITH_F";
    case COND_WITH_M: return "COND_WITH_M";
    default: return "COND_ALWAYS";
  }
}

// The rule's name is quoted here, but `replacement` and `arg_template` go in as they are and must
// already be C expressions: a literal, an array's name or NULL. The order of the fields has to
// match ConversionRule in the carried header.
std::string row_text(const TextRule& rule, const std::string& replacement, const std::string& arg_template) {
  return "    {NULL, " + kind_constant(rule.kind) + ", " + condition_constant(rule.condition) + ", " +
         c_string_literal(rule.name) + ", " + replacement + ", " + arg_template + "},\n";
}

// The rules in the order of the library's tables, which the clauses table
// names its rules by.
std::vector<const TextRule*> in_export_order(const std::vector<TextRule>& rules) {
  std::vector<const TextRule*> ordered;
  for (int t = 0; t < RULE_TABLE_COUNT; ++t)
    for (const TextRule* rule : rules_of_table(rules, static_cast<RuleTable>(t))) ordered.push_back(rule);
  return ordered;
}

// The table's place in the order of registration. The converter meets a table of higher rank
// first, which library_fault relies on.
int registration_rank(RuleTable table) {
  for (int i = 0; i < RULE_TABLE_COUNT; ++i)
    if (REGISTRATION_ORDER[i] == table) return i;
  return 0;
}

// The clauses table: one row per header of each rule that has clauses.
std::string clauses_table(const std::vector<TextRule>& rules) {
  std::string table = "\nKVR_TABLE_EXPORT ConversionRule " KVR_USER_NEEDS_TABLE "[] = {\n";
  // A row repeats its rule's kind, condition and name and carries the header in the replacement's
  // place. The last field tells the two clauses apart: KVR_AFTER_INCLUDING or NULL. A rule with
  // one header to come after and two needed ones gives three rows.
  for (const TextRule* rule : in_export_order(rules)) {
    for (const std::string& header : rule->after_including)
      table += row_text(*rule, c_string_literal(header), "KVR_AFTER_INCLUDING");
    for (const std::string& header : rule->needs) table += row_text(*rule, c_string_literal(header), "NULL");
  }
  return table + "    {NULL, 0, 0, NULL, NULL, NULL}};\n";
}

// Both the source and the export list ask this, so the clauses table is defined exactly when it is
// exported; exporting an undefined table would fail at the link.
bool any_clauses(const std::vector<TextRule>& rules) {
  for (const TextRule& rule : rules)
    if (has_clauses(rule)) return true;
  return false;
}

}  // namespace

std::string library_fault(const std::vector<TextRule>& rules) {
  using Key = std::tuple<std::string_view, std::uint32_t, std::int32_t>;
  // The key is what a clauses row can say about its rule. The table is not part of it, so equal
  // rules in two tables cannot be told apart.
  std::map<Key, const TextRule*> first_of_key;
  for (const TextRule* rule : in_export_order(rules)) {
    const auto [at, first] = first_of_key.emplace(Key{rule->name, rule->kind, rule->condition}, rule);
    // emplace keeps the first rule of a key, and `first` is false for a later one. A later one
    // without clauses passes, as it has nothing that could go astray.
    if (!first && has_clauses(*rule))
      return "the clauses of a rule for '" + rule->name + "' would go to an earlier rule of its kind (" +
             std::string(kind_word(rule->kind)) + ") and condition";
  }
  std::map<std::string_view, std::vector<const TextRule*>> by_name;
  for (const TextRule& rule : rules) by_name[rule.name].push_back(&rule);
  for (const auto& [name, same_name] : by_name)
    for (const TextRule* after : same_name) {
      // The second check starts from rules that have an after-including clause and looks for a
      // plain rule of the same name that competes with them. With ranks 1 for the former and 3 for
      // the latter, the plain rule is met first and would hide the other. Equal ranks, as within
      // one table, are no fault.
      if (after->after_including.empty()) continue;
      for (const TextRule* plain : same_name)
        if (plain->after_including.empty() &&
            rules_compete(plain->kind, plain->condition, after->kind, after->condition) &&
            registration_rank(after->table) < registration_rank(plain->table))
          return "the " + std::string(table_word(after->table)) + " rule for '" + std::string(name) +
                 "' after including a header would stand behind its " + std::string(table_word(plain->table)) +
                 " rule, which the converter meets first";
    }
  return {};
}

std::string library_source(const std::vector<TextRule>& rules) {
  std::string out =
      "/* A user table library, written by portun-rules. Data only: five tables of\n"
      "   conversion rules, writable, since the converter links its registry\n"
      "   through their rows. */\n";
  out += CONVERSION_RULE_HEADER;
  out += "\n";
  // Each template is one array whose pieces link to the next element.
  std::string tables;
  // The number runs on across all the tables, since the template arrays share the file's scope and
  // need distinct names.
  int templates = 0;
  for (int t = 0; t < RULE_TABLE_COUNT; ++t) {
    const auto table = static_cast<RuleTable>(t);
    tables += "\nKVR_TABLE_EXPORT ConversionRule ";
    tables += user_export(table);
    tables += "[] = {\n";
    for (const TextRule& rule : rules) {
      if (rule.table != table) continue;
      std::string arg_template = "NULL";
      // A rule without pieces gets NULL and no array, as C allows no empty initializer list before
      // C23.
      if (!rule.pieces.empty()) {
        const std::string array = "kvr_template_" + std::to_string(templates++);
        out += "static const ArgumentPiece " + array + "[] = {\n";
        for (std::size_t i = 0; i < rule.pieces.size(); ++i) {
          const TemplatePiece& piece = rule.pieces[i];
          // With two pieces in kvr_template_0, the first links to &kvr_template_0[1] and the
          // second ends the chain with NULL.
          const std::string next = i + 1 < rule.pieces.size() ? "&" + array + "[" + std::to_string(i + 1) + "]" : "NULL";
          // Argument number 0 marks a piece of literal text; a piece with any other number stands
          // for that argument and has no text.
          out += "    {" + next + ", " + std::to_string(piece.arg_number) + ", " +
                 (piece.arg_number == 0 ? c_string_literal(piece.text) : "NULL") + "},\n";
        }
        out += "};\n";
        arg_template = array;
      }
      tables += row_text(rule, kind_takes_replacement(rule.kind) ? c_string_literal(rule.replacement) : "NULL",
                         arg_template);
    }
    // The closing row also gives a table without rules one element, so it is still a valid array.
    tables += "    {NULL, 0, 0, NULL, NULL, NULL}};\n";
  }
  if (any_clauses(rules)) tables += clauses_table(rules);
  // The template arrays, gathered in `out`, come before the tables, because C needs them declared
  // before a row names them.
  return out + tables;
}

std::string library_exports(const std::vector<TextRule>& rules) {
  // The name here is the one build_library gives a Windows library. DATA marks each export as a
  // variable, not a function.
  std::string out = "LIBRARY kvrtusrt.dll\nEXPORTS\n";
  for (int t = 0; t < RULE_TABLE_COUNT; ++t)
    out += std::string("  ") + user_export(static_cast<RuleTable>(t)) + " @" + std::to_string(t + 1) + " DATA\n";
  if (any_clauses(rules)) out += "  " KVR_USER_NEEDS_TABLE " @" + std::to_string(RULE_TABLE_COUNT + 1) + " DATA\n";
  return out;
}
