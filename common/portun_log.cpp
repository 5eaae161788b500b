// The PORTUN log's line shapes, written and read.
#include "portun_log.h"

#include <cstdio>

#include "messages.h"
#include "pipeline_steps.h"

namespace {

// Driver records are short; longer lines are never matched against their
// formats, so that backtracking over a hostile line stays cheap.
constexpr std::size_t LONGEST_RECORD = 1024;

// One row for each conversion category, found by the category's numeric value. The padded word is
// what a log line holds, and the name is the same word without its blanks.
struct CategoryWords {
  const char* word;  // padded as logged
  const char* name;
};

// Rows must stand in the order of the ConversionCategory enumerators, because category_word and
// category_name index by value. The assertion below checks the count, not the order.
constexpr CategoryWords CATEGORY_WORDS[] = {
    {"FUNC-NAME-CONVERT ", "FUNC-NAME-CONVERT"}, {"VAR-NAME-CONVERT  ", "VAR-NAME-CONVERT"},
    {"FUNC-ARG-CONVERT  ", "FUNC-ARG-CONVERT"},  {"SPECIAL-CONVERT   ", "SPECIAL-CONVERT"},
    {"HEADER-CONVERT    ", "HEADER-CONVERT"},    {"HEADER-DELETE     ", "HEADER-DELETE"},
    {"HEADER-ADD        ", "HEADER-ADD"},
    {"SHOULD-BE-MODIFIED", HAND_WORK_CATEGORY_NAME}, {"                  ", NO_CATEGORY_NAME},
};
static_assert(sizeof CATEGORY_WORDS / sizeof CATEGORY_WORDS[0] == CONVERSION_CATEGORY_COUNT);

// The fixed width matters to the reader as well: parse_conversion_line cuts out the word by its
// length, so a shorter one would shift the name after it.
constexpr bool are_category_words_aligned() {
  for (const CategoryWords& entry : CATEGORY_WORDS)
    if (std::char_traits<char>::length(entry.word) != CATEGORY_WORD_LENGTH) return false;
  return true;
}
static_assert(are_category_words_aligned(), "log texts start in one column");

// Plain ASCII comparison: it depends on no locale and, unlike isdigit, accepts negative char
// values.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The integer of a "%8d" field: blanks, then digits.
bool read_number(std::string_view text, std::size_t& at, std::int64_t& value) {
  while (at < text.size() && text[at] == ' ') ++at;
  // Digits are counted from here, and at most 18 are taken, so the value stays below 10^18 and
  // cannot overflow. Further digits are left unread at `at`.
  const std::size_t start = at;
  value = 0;
  while (at < text.size() && is_digit(text[at]) && at - start < 18) value = value * 10 + (text[at++] - '0');
  return at > start;
}

std::string format_line_head(std::int64_t line) {
  char head[48];
  std::snprintf(head, sizeof head, "line %8lld: ", static_cast<long long>(line));
  return head;
}

// The format must take three strings in the order tag, name, clock; read_step_record relies on
// this when it takes the name from fields[1]. Text too long for the buffer is cut.
std::string format_record(MessageId id, const char* name, const char* clock) {
  char text[LONGEST_RECORD + 256];
  std::snprintf(text, sizeof text, message_format(id), tag::fu2n, name, clock);
  return text;
}

// Walks the line and a printf format together and collects what each %d or %s stands for, as views
// into the line. A %s calls the function again for the rest of both, which is where the
// backtracking happens.
bool match_at(std::string_view line, std::size_t li, std::string_view format, std::size_t fi,
              std::vector<std::string_view>& fields) {
  while (fi < format.size()) {
    const char c = format[fi];
    // The format's last newline is left out of the match, as lines are passed in without theirs.
    if (c == '\n' && fi + 1 == format.size()) break;
    if (c != '%') {
      if (li >= line.size() || line[li] != c) return false;
      ++li;
      ++fi;
      continue;
    }
    // Steps over a width and length letters, so "%8lld" is treated as "%d". Flags and precision
    // are not skipped and end in the refusal for unknown conversions.
    ++fi;
    while (fi < format.size() && (is_digit(format[fi]) || std::string_view("hljzt").find(format[fi]) != std::string_view::npos)) ++fi;
    if (fi >= format.size()) return false;
    // PRId64 and its kind end in d or i.
    const char conversion = format[fi] == 'i' ? 'd' : format[fi];
    ++fi;
    if (conversion == '%') {
      if (li >= line.size() || line[li] != '%') return false;
      ++li;
    } else if (conversion == 'd') {
      while (li < line.size() && line[li] == ' ') ++li;
      // Taken after the padding but before the sign, so a "%8d" field that shows -42 yields "-42"
      // without blanks.
      const std::size_t start = li;
      if (li < line.size() && line[li] == '-') ++li;
      const std::size_t digits = li;
      while (li < line.size() && is_digit(line[li])) ++li;
      if (li == digits) return false;
      fields.push_back(line.substr(start, li - start));
    } else if (conversion == 's') {
      // The shortest text after which the rest matches: titles hold
      // parentheses, so a greedy match would run past the step's name.
      for (std::size_t end = li; end <= line.size(); ++end) {
        // With "%s at %s" and "a at b", the empty text fails at the first literal, then "a" lets
        // the rest match. The last %s grows until it reaches the end of the line.
        fields.push_back(line.substr(li, end - li));
        if (match_at(line, end, format, fi, fields)) return true;
        fields.pop_back();
      }
      return false;
    } else {
      return false;
    }
  }
  // The whole line has to be used up; without this a format would also accept lines that merely
  // begin like it.
  return li == line.size();
}

bool match_record(std::string_view line, MessageId id, std::vector<std::string_view>& fields) {
  // The length is tested first, so an overlong line never reaches the backtracking.
  return line.size() <= LONGEST_RECORD && match_format(line, message_format(id), fields);
}

// Where the digits of ": line N: " at `at` end, or npos when none stand there.
std::size_t line_number_end(std::string_view rest, std::size_t at) {
  std::size_t digit = at + 7;
  while (digit < rest.size() && is_digit(rest[digit])) ++digit;
  return digit > at + 7 && rest.substr(digit).starts_with(": ") ? digit : std::string_view::npos;
}

}  // namespace

std::string format_labelled_line(std::string_view label, std::string_view value) {
  std::string line(label);
  line.append(value).push_back('\n');
  return line;
}

// The value is a view into the line and keeps whatever follows the label, including a newline if
// the line has one. On a mismatch it is left untouched.
bool read_labelled_line(std::string_view line, std::string_view label, std::string_view& value) {
  if (!line.starts_with(label)) return false;
  value = line.substr(label.size());
  return true;
}

std::string format_step_start(const char* title, const char* clock) {
  return format_record(MessageId::KVR2001I, title, clock);
}

std::string format_step_end(const char* title, const char* clock) {
  return format_record(MessageId::KVR2002I, title, clock);
}

// The program name takes the place a title has in the other records, and the status follows as the
// third field, where read_step_record picks it up.
std::string format_step_error(const char* program_name, int status) {
  char text[LONGEST_RECORD + 256];
  std::snprintf(text, sizeof text, message_format(MessageId::KVR2052E), tag::fu2n, program_name, status);
  return text;
}

std::string format_run_terminated() {
  char text[256];
  std::snprintf(text, sizeof text, message_format(MessageId::KVR2053E), tag::fu2n);
  return text;
}

// Tries the four record formats in turn; a line that fits none keeps the default record. The
// prefix test spares other messages the matching.
StepRecord read_step_record(std::string_view line) {
  StepRecord record;
  if (!line.starts_with("KVR20")) return record;
  std::vector<std::string_view> fields;
  if (match_record(line, MessageId::KVR2001I, fields)) {
    record.kind = StepRecordKind::start;
  } else if (match_record(line, MessageId::KVR2002I, fields)) {
    record.kind = StepRecordKind::end;
  } else if (match_record(line, MessageId::KVR2052E, fields)) {
    record.kind = StepRecordKind::error;
    // Fields come in the format's order: 0 is the tag, 1 the program, 2 its status.
    record.code = field_number(fields[2]);
  } else if (match_record(line, MessageId::KVR2053E, fields)) {
    record.kind = StepRecordKind::terminated;
    // This record has the tag as its only field, so it must return before fields[1] is read below.
    return record;
  } else {
    return record;
  }
  record.name = fields[1];
  // The name is a step's title in start and end records but a program's name in an error record,
  // and both are looked up through the same call.
  record.step = pipeline_step_number(record.name);
  return record;
}

// Takes a log's lines in order and remembers which step is running and why one failed. The kind is
// returned so that a caller can react to the record itself.
StepRecordKind StepTracker::line(std::string_view text) {
  if (!has_message_head(text)) return StepRecordKind::none;
  const StepRecord record = read_step_record(text);
  switch (record.kind) {
    case StepRecordKind::start:
      // An end record clears the current step but not the last one, which still tells how far the
      // run got. The saved error is dropped here so that it belongs to this step.
      current_step_ = last_step_ = record.step;
      step_error_.clear();
      break;
    case StepRecordKind::end:
      current_step_ = 0;
      break;
    case StepRecordKind::error:
      failed_ = true;
      failed_step_ = record.step;
      failed_program_ = record.name;
      failed_code_ = record.code;
      // The step's first error message says more about the cause than the record that the program
      // failed, so that record is kept only when no message came before it.
      first_error_ = step_error_.empty() ? std::string(text) : step_error_;
      break;
    case StepRecordKind::terminated:
      break;
    case StepRecordKind::none:
      // Later errors often follow from the first, so they do not replace it. has_message_head has
      // already made sure that position 7 exists.
      if (text[7] == 'E' && step_error_.empty()) step_error_ = text;
      break;
  }
  return record.kind;
}

// The category has to be a real enumerator, as it is used as an index without a check.
const char* category_word(ConversionCategory category) {
  return CATEGORY_WORDS[static_cast<std::size_t>(category)].word;
}

const char* category_name(ConversionCategory category) {
  return CATEGORY_WORDS[static_cast<std::size_t>(category)].name;
}

// Expects the line with its newline: the last character is cut off the name without being looked
// at. The results are views or numbers that count only when true is returned.
bool parse_conversion_line(std::string_view line, ConversionLine& conversion) {
  std::size_t at = 5;
  if (!line.starts_with("line ") || !read_number(line, at, conversion.output_line)) return false;
  // Writing the head again and comparing rejects numbers with other padding or leading zeros,
  // which read_number would accept.
  const std::string head = format_line_head(conversion.output_line);
  if (!line.starts_with(head) || line.size() < head.size() + CATEGORY_WORD_LENGTH + 2) return false;
  conversion.category = line.substr(head.size(), CATEGORY_WORD_LENGTH);
  bool known = false;
  for (const CategoryWords& category : CATEGORY_WORDS) known = known || category.word == conversion.category;
  if (!known || line[head.size() + CATEGORY_WORD_LENGTH] != ' ') return false;
  // With a 15-character head and an 18-character word, the blank is at 33 and the name starts at
  // 34. A 38-character line thus leaves 38 - 35 = 3 for the name.
  conversion.name = line.substr(head.size() + CATEGORY_WORD_LENGTH + 1, line.size() - head.size() - CATEGORY_WORD_LENGTH - 2);
  return true;
}

RunStatistics make_statistics(std::int64_t input_lines, std::int64_t output_lines, std::int64_t converted_lines) {
  // Whole-number division rounds down, so 2 of 3 lines give 66. An empty output gives 0 instead of
  // a division by zero.
  const std::int64_t percent = output_lines == 0 ? 0 : converted_lines * 100 / output_lines;
  return {input_lines, output_lines, converted_lines, percent};
}

// Picks out the four numbers loosely, then formats them again and compares, so the wording and
// spacing have to be exactly what format_statistics writes.
bool parse_statistics(std::string_view log, std::size_t at, RunStatistics& statistics) {
  std::size_t cursor = at;
  // Each success moves the cursor past the label and its number, so the fields must be asked for
  // in the order they are printed.
  const auto field = [&](std::string_view label, std::int64_t& value) {
    if (!log.substr(cursor).starts_with(label)) return false;
    cursor += label.size();
    return read_number(log, cursor, value);
  };
  if (!field(STATISTICS_HEAD, statistics.input_lines)) return false;
  // When no newline is found, npos + 1 wraps to 0, which is what the test for a zero cursor
  // catches.
  cursor = log.find('\n', cursor) + 1;
  if (cursor == 0 || !field("Output File: ", statistics.output_lines)) return false;
  cursor = log.find('\n', cursor) + 1;
  if (cursor == 0 || !field("Converted  : ", statistics.converted_lines)) return false;
  cursor = log.find(", ", cursor);
  if (cursor == std::string_view::npos) return false;
  cursor += 2;
  if (!read_number(log, cursor, statistics.percent)) return false;
  const std::string expected = format_statistics(statistics);
  return log.substr(at, expected.size()) == expected;
}

std::string format_statistics(const RunStatistics& statistics) {
  char text[STATISTICS_TEXT_SIZE];
  format_statistics(statistics, text);
  return text;
}

// Taking the array by reference keeps its size known, so sizeof gives the full buffer; with a
// pointer it would give the size of the pointer.
void format_statistics(const RunStatistics& statistics, char (&text)[STATISTICS_TEXT_SIZE]) {
  std::snprintf(text, sizeof text, "Input File : %8lld lines\nOutput File: %8lld lines\nConverted  : %8lld lines, %8lld%%\n",
                static_cast<long long>(statistics.input_lines), static_cast<long long>(statistics.output_lines),
                static_cast<long long>(statistics.converted_lines), static_cast<long long>(statistics.percent));
}

// The head is "KVR", four digits, the severity at 7, a four-character tag in parentheses and a
// blank at 14. With the newline that makes at least 16 characters.
bool is_message_line(std::string_view line, char severity) {
  if (line.size() < 16 || !line.starts_with("KVR") || line.back() != '\n') return false;
  for (std::size_t i = 3; i < 7; ++i)
    if (!is_digit(line[i])) return false;
  // The first newline must also be the last character, so text that runs over several lines is
  // refused.
  return line[7] == severity && line[8] == '(' && line[13] == ')' && line[14] == ' ' &&
         line.find('\n') == line.size() - 1;
}

// Tests the same head without asking for a newline, for lines that have already been split, and
// accepts either severity.
bool has_message_head(std::string_view line) {
  if (line.size() < MESSAGE_HEAD_LENGTH || !line.starts_with("KVR") || (line[7] != 'I' && line[7] != 'E')) return false;
  for (std::size_t i = 3; i < 7; ++i)
    if (!is_digit(line[i])) return false;
  return line[8] == '(' && line[13] == ')' && line[14] == ' ';
}

// Returns an empty string on success, otherwise a complaint with the number of the line, counted
// from 1. What was read before the bad line stays in the result.
std::string parse_converter_log(std::string_view log, ConverterLog& parsed) {
  parsed = ConverterLog{};
  std::size_t at = 0;
  std::size_t number = 1;
  while (at < log.size()) {
    const std::size_t newline = log.find('\n', at);
    if (newline == std::string_view::npos) return "log line " + std::to_string(number) + " has no newline";
    // The newline is kept in the line, because the conversion and message tests both count on it.
    const std::string_view line = log.substr(at, newline + 1 - at);
    ConversionLine conversion{};
    if (parse_conversion_line(line, conversion)) {
      parsed.conversions.push_back(conversion);
    } else if (is_message_line(line, 'E') || is_message_line(line, 'I')) {
      parsed.messages.push_back(line);
    } else if (line.starts_with(STATISTICS_HEAD) && parse_statistics(log, at, parsed.statistics) &&
               log.size() - at == format_statistics(parsed.statistics).size()) {
      // The block spans several lines and must reach exactly to the end of the log, so reading
      // stops here. Text after it makes its first line an error instead.
      parsed.has_statistics = true;
      return {};
    } else {
      return "log line " + std::to_string(number) + " is neither a conversion, a message nor the statistics";
    }
    at = newline + 1;
    ++number;
  }
  // A log without statistics is accepted too; has_statistics then stays as the fresh result had
  // it.
  return {};
}

std::string format_finding(std::string_view file, std::int64_t line, std::string_view text) {
  std::string finding(file);
  finding.append(": line ").append(std::to_string(line)).append(": ").append(text);
  return finding;
}

bool split_finding(std::string_view rest, std::string_view expected_file, FindingText& finding) {
  std::size_t at = std::string_view::npos;
  if (!expected_file.empty() && rest.starts_with(expected_file) &&
      rest.substr(expected_file.size()).starts_with(": line ") &&
      line_number_end(rest, expected_file.size()) != std::string_view::npos)
    at = expected_file.size();
  for (std::size_t from = 0; at == std::string_view::npos;) {
    const std::size_t found = rest.find(": line ", from);
    if (found == std::string_view::npos) return false;
    if (line_number_end(rest, found) != std::string_view::npos) at = found;
    from = found + 1;
  }
  const std::size_t digits_end = line_number_end(rest, at);
  finding.file = rest.substr(0, at);
  finding.line = field_number(rest.substr(at + 7, digits_end - at - 7));
  // Skips the ": " that line_number_end has already found after the digits.
  finding.text = rest.substr(digits_end + 2);
  return true;
}

namespace {

// The note's text as the catalogue holds it: after "ID(tag) ", before the newline.
std::string_view history_note_format() {
  std::string_view format = message_format(MessageId::KVR5108I);
  // Cutting the head also removes the tag's %s, so the first field of a match is the note's line
  // count.
  format.remove_prefix(format.find(") ") + 2);
  format.remove_suffix(1);
  return format;
}

}  // namespace

// Takes the message text after its head, and writes the count only when the text matches.
bool read_history_note(std::string_view rest, std::int64_t& lines) {
  std::vector<std::string_view> fields;
  if (!match_format(rest, history_note_format(), fields) || fields.empty()) return false;
  lines = field_number(fields[0]);
  return true;
}

bool match_format(std::string_view line, std::string_view format, std::vector<std::string_view>& fields) {
  fields.clear();
  return match_at(line, 0, format, 0, fields);
}

// Characters other than digits and a minus are ignored, and empty text gives 0. Once the value
// nears a tenth of INT64_MAX, further digits are dropped, so a very long number stops growing
// instead of overflowing.
std::int64_t field_number(std::string_view digits) {
  std::int64_t value = 0;
  bool negative = false;
  for (char c : digits) {
    if (c == '-') negative = true;
    else if (is_digit(c) && value < INT64_MAX / 10 - 10) value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}
