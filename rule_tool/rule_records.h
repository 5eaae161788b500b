// Rules as a run reads them (--rules): fixed-size records over one block
// of texts, so that a set of thousands of rules costs a few allocations and
// a few hundred kilobytes at every start. The same rules as TextRule, which
// the tool that writes libraries keeps.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "rule_text.h"

inline constexpr std::uint32_t NO_RECORD_TEXT = 0xFFFFFFFF;

struct RuleRecord {
  RuleTable table;
  std::uint32_t kind;
  std::int32_t condition;
  // Offsets of NUL-ended texts in RuleRecords::texts.
  std::uint32_t name;
  std::uint32_t replacement;  // empty for kinds that take none
  std::uint32_t first_piece;
  std::uint32_t piece_count;
  std::uint32_t first_header;  // its needs, then its after including
  std::uint32_t need_count;
  std::uint32_t after_count;
};

struct RecordPiece {
  std::int32_t arg_number;  // from 1; 0 for literal text
  std::uint32_t text;       // NO_RECORD_TEXT for an argument
};

struct RuleRecords {
  std::vector<RuleRecord> rules;
  std::vector<RecordPiece> pieces;
  std::vector<std::uint32_t> headers;  // offsets in texts
  std::vector<char> texts;

  std::string_view text(std::uint32_t at) const { return texts.data() + at; }
  const char* c_text(std::uint32_t at) const { return texts.data() + at; }
};

void add_record(RuleRecords& records, const TextRule& rule);
// `text` kept NUL-ended in records.texts; its offset.
std::uint32_t add_record_text(RuleRecords& records, std::string_view text);

// Appends the rules of `text` (the contents of `file`) to `records` and one
// error per faulty line to `errors`, as the same call for TextRule does.
void parse_rules(std::string_view text, const std::string& file, RuleRecords& records,
                 std::vector<RuleError>& errors);

// Drops the rules from `first` on, with what only they hold.
void drop_records_from(RuleRecords& records, std::size_t first);
