// The converter's log lines, read back.
#include "converter_log.h"

#include <cstdio>

namespace {

// Checks the form of a converter log by reading it and writing it again. parse_converter_log walks
// the text line by line and tries each line as a conversion, then as a message, then as the start
// of the statistics, which end the walk. The parsers read numbers loosely, format them anew and
// compare the result with the input, so wrong padding is refused without a check of its own. The
// parts returned are views into the log, so its text must outlive them.
constexpr std::string_view CATEGORIES[] = {
    "FUNC-NAME-CONVERT ", "VAR-NAME-CONVERT  ", "FUNC-ARG-CONVERT  ", "SHOULD-BE-MODIFIED",
    "SPECIAL-CONVERT   ", "HEADER-CONVERT    ", "HEADER-DELETE     ", "                  ",
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The integer of a "%8d" field: blanks, then digits.
bool read_number(std::string_view text, std::size_t& at, std::int64_t& value) {
  while (at < text.size() && text[at] == ' ') ++at;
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

}  // namespace

bool parse_conversion_line(std::string_view line, ConversionLine& conversion) {
  std::size_t at = 5;
  if (!line.starts_with("line ") || !read_number(line, at, conversion.output_line)) return false;
  const std::string head = format_line_head(conversion.output_line);
  // The least that must follow the head is the category, one blank and the newline.
  if (!line.starts_with(head) || line.size() < head.size() + 18 + 2) return false;
  conversion.category = line.substr(head.size(), 18);
  bool known = false;
  for (std::string_view category : CATEGORIES) known = known || category == conversion.category;
  if (!known || line[head.size() + 18] != ' ') return false;
  // The last character, the newline parse_converter_log keeps on each line, is left out: with a
  // 15-character head, a 38-byte line has a name of 38 - 15 - 20 = 3 characters.
  conversion.name = line.substr(head.size() + 19, line.size() - head.size() - 20);
  return true;
}

bool parse_statistics(std::string_view log, std::size_t at, RunStatistics& statistics) {
  std::size_t cursor = at;
  const auto field = [&](std::string_view label, std::int64_t& value) {
    if (!log.substr(cursor).starts_with(label)) return false;
    cursor += label.size();
    return read_number(log, cursor, value);
  };
  if (!field("Input File : ", statistics.input_lines)) return false;
  // A failed find returns npos, and npos + 1 wraps to 0, which the next line tests.
  cursor = log.find('\n', cursor) + 1;
  if (cursor == 0 || !field("Output File: ", statistics.output_lines)) return false;
  cursor = log.find('\n', cursor) + 1;
  if (cursor == 0 || !field("Converted  : ", statistics.converted_lines)) return false;
  cursor = log.find(", ", cursor);
  if (cursor == std::string_view::npos) return false;
  cursor += 2;
  if (!read_number(log, cursor, statistics.percent)) return false;
  // This comparison covers what the steps above skipped over, such as the words after each number.
  const std::string expected = format_statistics(statistics);
  return log.substr(at, expected.size()) == expected;
}

bool is_message_line(std::string_view line, char severity) {
  if (line.size() < 16 || !line.starts_with("KVR") || line.back() != '\n') return false;
  // The fixed columns are digits at 3 to 6, the severity at 7 and a four-character tag at 9 to 12.
  for (std::size_t i = 3; i < 7; ++i)
    if (!is_digit(line[i])) return false;
  return line[7] == severity && line[8] == '(' && line[13] == ')' && line[14] == ' ' &&
         line.find('\n') == line.size() - 1;
}

std::string format_statistics(const RunStatistics& statistics) {
  // Even four numbers of 20 characters make 143 in all, so the text is never cut.
  char text[160];
  std::snprintf(text, sizeof text, "Input File : %8lld lines\nOutput File: %8lld lines\nConverted  : %8lld lines, %8lld%%\n",
                static_cast<long long>(statistics.input_lines), static_cast<long long>(statistics.output_lines),
                static_cast<long long>(statistics.converted_lines), static_cast<long long>(statistics.percent));
  return text;
}

std::string parse_converter_log(std::string_view log, ConverterLog& parsed) {
  parsed = ConverterLog{};
  std::size_t at = 0;
  std::size_t number = 1;
  while (at < log.size()) {
    const std::size_t newline = log.find('\n', at);
    if (newline == std::string_view::npos) return "log line " + std::to_string(number) + " has no newline";
    const std::string_view line = log.substr(at, newline + 1 - at);
    ConversionLine conversion{};
    if (parse_conversion_line(line, conversion)) {
      parsed.conversions.push_back(conversion);
    } else if (is_message_line(line, 'E') || is_message_line(line, 'I')) {
      parsed.messages.push_back(line);
    } else if (line.starts_with("Input File : ") && parse_statistics(log, at, parsed.statistics) &&
               log.size() - at == format_statistics(parsed.statistics).size()) {
      // Reached only when the block runs to the last byte of the log. After a failed attempt the
      // numbers may be partly filled, so only this flag vouches for them.
      parsed.has_statistics = true;
      return {};
    } else {
      return "log line " + std::to_string(number) + " is neither a conversion, a message nor the statistics";
    }
    at = newline + 1;
    ++number;
  }
  // A log without statistics, even an empty one, is accepted; has_statistics stays false.
  return {};
}
