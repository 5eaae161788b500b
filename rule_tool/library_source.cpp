// Writing a rule set as C.
#include "library_source.h"


namespace {

// The RuleKind constant is the kind's word in upper case with underscores.
std::string kind_constant(std::uint32_t kind) {
  std::string constant(kind_word(kind));
  // The arithmetic suits lower-case ASCII letters alone: special-convert becomes SPECIAL_CONVERT,
  // but a digit in a kind word would come out as another character.
  for (char& c : constant) c = c == '-' ? '_' : static_cast<char>(c - 'a' + 'A');
  return constant;
}

const char* condition_constant(std::int32_t condition) {
  switch (condition) {
    case COND_WITHOUT_F: return "COND_WITHOUT_F";
    case COND_WITH_F: return "COND_WITH_F";
    case COND_WITH_M: return "COND_WITH_M";
    default: return "COND_ALWAYS";
  }
}

}  // namespace

// Fills two strings in one pass, template arrays in `out` and table rows in `tables`, and joins
// them last, because C needs an array declared before a row names it.
std::string library_source(const std::vector<TextRule>& rules) {
  std::string out =
      "/* A user table library, written by portun-rules. Data only: five tables of\n"
      "   conversion rules, writable, since the converter links its registry\n"
      "   through their rows. */\n";
  out += CONVERSION_RULE_HEADER;
  out += "\n";
  // Each template is one array whose pieces link to the next element.
  std::string tables;
  // Counts across all the tables, since the arrays share one file scope and need distinct names.
  int templates = 0;
  for (int t = 0; t < RULE_TABLE_COUNT; ++t) {
    const auto table = static_cast<RuleTable>(t);
    tables += "\nKVR_TABLE_EXPORT ConversionRule ";
    tables += user_export(table);
    tables += "[] = {\n";
    for (const TextRule& rule : rules) {
      if (rule.table != table) continue;
      std::string arg_template = "NULL";
      if (!rule.pieces.empty()) {
        const std::string array = "kvr_template_" + std::to_string(templates++);
        out += "static const ArgumentPiece " + array + "[] = {\n";
        for (std::size_t i = 0; i < rule.pieces.size(); ++i) {
          const TemplatePiece& piece = rule.pieces[i];
          // A first template of two pieces gives element 0 the link &kvr_template_0[1] and element
          // 1 NULL, where a walk along the links stops.
          const std::string next = i + 1 < rule.pieces.size() ? "&" + array + "[" + std::to_string(i + 1) + "]" : "NULL";
          out += "    {" + next + ", " + std::to_string(piece.arg_number) + ", " +
                 (piece.arg_number == 0 ? c_string_literal(piece.text) : "NULL") + "},\n";
        }
        out += "};\n";
        arg_template = array;
      }
      tables += "    {NULL, " + kind_constant(rule.kind) + ", " + condition_constant(rule.condition) + ", " +
                c_string_literal(rule.name) + ", " + (kind_takes_replacement(rule.kind) ? c_string_literal(rule.replacement) : "NULL") +
                ", " + arg_template + "},\n";
    }
    // Written for an empty table too, which gives the array its one element; a walk over the rows
    // stops at the NULL name.
    tables += "    {NULL, 0, 0, NULL, NULL, NULL}};\n";
  }
  return out + tables;
}

std::string library_exports() {
  std::string out = "LIBRARY kvrtusrt.dll\nEXPORTS\n";
  // DATA marks the exports as variables rather than functions; t runs from 0, so the ordinals
  // start at 1.
  for (int t = 0; t < RULE_TABLE_COUNT; ++t)
    out += std::string("  ") + user_export(static_cast<RuleTable>(t)) + " @" + std::to_string(t + 1) + " DATA\n";
  return out;
}
