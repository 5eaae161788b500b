// Rules as fixed-size records.
#include "rule_records.h"

// Flattens text rules into records that point into shared arrays by offset and count, and cuts the
// newest records off again. add_record appends a rule's texts, pieces and headers as it goes, so
// what a rule holds lies after what the rules before it hold. Dropping relies on that order.
std::uint32_t add_record_text(RuleRecords& records, std::string_view text) {
  const auto at = static_cast<std::uint32_t>(records.texts.size());
  records.texts.insert(records.texts.end(), text.begin(), text.end());
  records.texts.push_back('\0');
  return at;
}

void add_record(RuleRecords& records, const TextRule& rule) {
  // Braced initializers run left to right, so the name is the first text a rule adds, and both
  // first indices are taken before the loops below append.
  RuleRecord record{rule.table,
                    rule.kind,
                    rule.condition,
                    add_record_text(records, rule.name),
                    add_record_text(records, rule.replacement),
                    static_cast<std::uint32_t>(records.pieces.size()),
                    static_cast<std::uint32_t>(rule.pieces.size()),
                    static_cast<std::uint32_t>(records.headers.size()),
                    static_cast<std::uint32_t>(rule.needs.size()),
                    static_cast<std::uint32_t>(rule.after_including.size())};
  for (const TemplatePiece& piece : rule.pieces)
    records.pieces.push_back({piece.arg_number, piece.arg_number == 0 ? add_record_text(records, piece.text) : NO_RECORD_TEXT});
  for (const std::string& header : rule.needs) records.headers.push_back(add_record_text(records, header));
  for (const std::string& header : rule.after_including) records.headers.push_back(add_record_text(records, header));
  records.rules.push_back(record);
}

void drop_records_from(RuleRecords& records, std::size_t first) {
  if (first >= records.rules.size()) return;
  const RuleRecord& record = records.rules[first];
  records.pieces.resize(record.first_piece);
  records.headers.resize(record.first_header);
  // The name's offset is where the first dropped rule's texts begin.
  records.texts.resize(record.name);
  records.rules.resize(first);
}
