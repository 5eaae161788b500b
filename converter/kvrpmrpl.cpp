// Replacement builders and the conversion log.
#include "kvrpmrpl.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <string>

#include "memory.h"
#include "messages.h"
#include "portun_log.h"
#include "run_output.h"

namespace {

constexpr std::size_t TEMPLATE_STEP = 1024;
constexpr std::size_t LOG_LINE_ROOM = 256;  // a conversion line with a name of usual length

struct KindCategory {
  std::uint32_t kind;
  ConversionCategory category;
};

constexpr KindCategory KIND_CATEGORIES[] = {
    {FUNC_NAME_CONVERT, ConversionCategory::func_name_convert},
    {VAR_NAME_CONVERT, ConversionCategory::var_name_convert},
    {FUNC_ARG_CONVERT, ConversionCategory::func_arg_convert},
    {SHOULD_BE_MODIFIED, ConversionCategory::should_be_modified},
    {SHOULD_BE_MODIFIED_VAR, ConversionCategory::should_be_modified},
    {SHOULD_BE_MODIFIED_TAG, ConversionCategory::should_be_modified},
    {SPECIAL_CONVERT, ConversionCategory::special_convert},
    {HEADER_CONVERT, ConversionCategory::header_convert},
    {HEADER_DELETE, ConversionCategory::header_delete},
    // Left out and marked, as a marked include is.
    {HEADER_HIDE, ConversionCategory::should_be_modified},
    {HEADER_ADDED_LOG_KIND, ConversionCategory::header_add},
};

const char* category_word(std::uint32_t kind) {
  for (const KindCategory& entry : KIND_CATEGORIES)
    if (entry.kind == kind) return category_word(entry.category);
  return category_word(ConversionCategory::none);
}

constexpr std::size_t LINE_NUMBER_WIDTH = 8;
constexpr std::size_t LINE_NUMBER_ROOM = 20;  // a 64-bit number in decimal, its sign too

// "%8d" of `number` at `to`; returns its length. Line numbers mostly fit
// the field: its eight digits are put down at once, leading zeros and all,
// and those zeros then become blanks.
std::size_t put_line_number(char* to, std::int64_t number) {
  constexpr std::int64_t FIELD_LIMIT = 100000000;  // the first number of nine digits
  if (std::endian::native != std::endian::little || number < 0 || number >= FIELD_LIMIT) {
    char digits[LINE_NUMBER_ROOM];
    const auto end = std::to_chars(digits, digits + sizeof digits, number);
    const auto width = static_cast<std::size_t>(end.ptr - digits);
    const std::size_t pad = width < LINE_NUMBER_WIDTH ? LINE_NUMBER_WIDTH - width : 0;
    std::memset(to, ' ', pad);
    std::memcpy(to + pad, digits, width);
    return pad + width;
  }
  static constexpr char PAIRS[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  const auto value = static_cast<unsigned>(number);
  const unsigned high = value / 10000;
  const unsigned low = value % 10000;
  char field[LINE_NUMBER_WIDTH];
  std::memcpy(field, PAIRS + 2 * (high / 100), 2);
  std::memcpy(field + 2, PAIRS + 2 * (high % 100), 2);
  std::memcpy(field + 4, PAIRS + 2 * (low / 100), 2);
  std::memcpy(field + 6, PAIRS + 2 * (low % 100), 2);
  std::uint64_t word;
  std::memcpy(&word, field, sizeof word);
  // The first digit in memory is the lowest byte; the last digit stays,
  // even when it is a zero.
  constexpr std::uint64_t ZEROS = 0x3030303030303030ull;
  constexpr std::uint64_t BLANKS = 0x2020202020202020ull;
  const std::uint64_t significant = (word ^ ZEROS) | (std::uint64_t{0xFF} << 56);
  const std::uint64_t leading = (std::uint64_t{1} << (std::countr_zero(significant) & ~7)) - 1;
  word = (word & ~leading) | (BLANKS & leading);
  std::memcpy(to, &word, sizeof word);
  return LINE_NUMBER_WIDTH;
}

const char* text_or_empty(const char* text) { return text == nullptr ? "" : text; }

// Argument `number` of the call (from 1); null when the call lacks it.
const ArgumentSpan* argument_at(const CallCapture& capture, std::int32_t number) {
  if (number < 1) return nullptr;
  const ArgumentSpan* span = capture.arguments;
  for (std::int32_t at = 1; span != nullptr && at < number; ++at) span = span->next;
  return span;
}

const ArgumentSpan& required_argument(const CallCapture& capture, const char* rule_name, std::int32_t number) {
  const ArgumentSpan* span = argument_at(capture, number);
  if (span == nullptr)
    report_fatal(MessageId::KVR3005E, tag::mrpl, capture.run->options.insrcname, capture.run->input_lines,
                 rule_name, static_cast<int>(number));
  return *span;
}

std::size_t length_of(const ArgumentSpan& span) { return static_cast<std::size_t>(span.end - span.begin); }

// The bytes from just past the name through the "(": blanks and comments kept.
std::size_t opening_length(const CallCapture& capture) {
  return static_cast<std::size_t>(capture.open_paren + 1 - capture.name_end);
}

// A replacement may use an argument more than once (free always does, a user
// template may), and each level of such calls nested in one another repeats
// all the levels inside it again: free(free(...free(p)...)) doubles with
// every level. What a replacement takes from its arguments beyond their total
// is therefore bounded by the length of the call as written; a run that
// would go beyond stops with KVR3007E instead of growing without end.
constexpr std::size_t REPEAT_FACTOR = 16;
constexpr std::size_t REPEAT_MARGIN = 4096;

class ArgumentBudget {
 public:
  explicit ArgumentBudget(const CallCapture& capture)
      : run_(*capture.run),
        left_(REPEAT_FACTOR * static_cast<std::size_t>(capture.call_end - capture.name_end) + REPEAT_MARGIN) {
    for (const ArgumentSpan* span = capture.arguments; span != nullptr; span = span->next) left_ += length_of(*span);
  }
  // Before `span` is put into the replacement.
  void take(const ArgumentSpan& span) {
    const std::size_t size = length_of(span);
    if (size > left_)
      report_fatal(MessageId::KVR3007E, tag::mrpl, run_.options.insrcname, run_.input_lines);
    left_ -= size;
  }

 private:
  const ConverterRun& run_;
  std::size_t left_;
};

// Fills a zeroed block sized exactly beforehand, its terminator included.
class ExactText {
 public:
  explicit ExactText(std::size_t size) : text_(static_cast<char*>(alloc_zeroed(size))) {}
  ExactText& put(const char* from, std::size_t size) {
    if (size != 0) std::memcpy(text_ + length_, from, size);
    length_ += size;
    return *this;
  }
  ExactText& put(const char* text) { return put(text, std::strlen(text)); }
  ExactText& put(const ArgumentSpan& span) { return put(span.begin, length_of(span)); }
  void store_in(CallCapture& capture) {
    capture.replacement = text_;
    capture.owned = text_;
    capture.replacement_length = length_;
  }

 private:
  char* text_;
  std::size_t length_ = 0;
};

// The template work buffer, grown in whole steps.
class GrowingText {
 public:
  GrowingText() : text_(static_cast<char*>(alloc_zeroed(TEMPLATE_STEP))), capacity_(TEMPLATE_STEP) {}
  void put(const char* from, std::size_t size) {
    ensure_capacity(text_, capacity_, length_, size);
    if (size != 0) std::memcpy(text_ + length_, from, size);
    length_ += size;
  }
  void put(const char* text) { put(text, std::strlen(text)); }
  void store_in(CallCapture& capture) {
    put("", 1);
    capture.replacement = text_;
    capture.owned = text_;
    capture.replacement_length = length_ - 1;
  }

 private:
  char* text_;
  std::size_t capacity_;
  std::size_t length_ = 0;
};

}  // namespace

void build_replacement(CallCapture& capture, const ConversionRule& rule) {
  switch (rule.kind) {
    case FUNC_NAME_CONVERT:
    case VAR_NAME_CONVERT:
      copy_replacement_name(capture, rule);
      return;
    case FUNC_ARG_CONVERT:
      build_from_template(capture, rule);
      return;
    case SHOULD_BE_MODIFIED:
    case SHOULD_BE_MODIFIED_VAR:
    case SHOULD_BE_MODIFIED_TAG:
      return;
    default:
      report_logical_error(tag::mrpl);
  }
}

void copy_replacement_name(CallCapture& capture, const ConversionRule& rule) {
  // The rule's own text: the tables outlive every conversion.
  capture.replacement = text_or_empty(rule.replacement);
  capture.replacement_length = std::strlen(capture.replacement);
}

void build_from_template(CallCapture& capture, const ConversionRule& rule) {
  ArgumentBudget budget(capture);
  GrowingText text;
  text.put(text_or_empty(rule.replacement));
  text.put(capture.name_end, opening_length(capture));
  for (const ArgumentPiece* piece = rule.arg_template; piece != nullptr; piece = piece->next) {
    if (piece != rule.arg_template) text.put(",");
    if (piece->arg_number == 0) {
      text.put(text_or_empty(piece->text));
      continue;
    }
    const ArgumentSpan& argument = required_argument(capture, rule.name, piece->arg_number);
    budget.take(argument);
    text.put(argument.begin, length_of(argument));
  }
  text.put(")");
  text.store_in(capture);
}

void ensure_capacity(char*& buffer, std::size_t& capacity, std::size_t length, std::size_t extra) {
  if (capacity - length >= extra) return;
  // Straight to the first whole step that fits: one reallocation, however long the text.
  const std::size_t missing = extra - (capacity - length);
  capacity += (missing + TEMPLATE_STEP - 1) / TEMPLATE_STEP * TEMPLATE_STEP;
  buffer = static_cast<char*>(realloc_or_die(buffer, capacity));
}

void build_free_call(CallCapture& capture) {
  // One expression, so that `if (c) free(p);` still guards both calls.
  const ArgumentSpan& argument = required_argument(capture, FREE_NAME, 1);
  ArgumentBudget budget(capture);
  budget.take(argument);
  budget.take(argument);
  const std::size_t opening = opening_length(capture);
  ExactText(2 * (opening + length_of(argument)) + 62)
      .put("(VirtualFree")
      .put(capture.name_end, opening)
      .put(argument)
      .put(", 0, MEM_DECOMMIT), VirtualFree")
      .put(capture.name_end, opening)
      .put(argument)
      .put(", 0, MEM_RELEASE))")
      .store_in(capture);
}

void build_sleep_call(CallCapture& capture) {
  const ArgumentSpan& argument = required_argument(capture, SLEEP_NAME, 1);
  const std::size_t opening = opening_length(capture);
  ExactText(opening + length_of(argument) + 16)
      .put("Sleep")
      .put(capture.name_end, opening)
      .put("(")
      .put(argument)
      .put(") * 1000)")
      .store_in(capture);
}

std::size_t conversion_log_tail_size(std::size_t text_size) { return 2 + CATEGORY_WORD_LENGTH + 1 + text_size + 1; }

void put_conversion_log_tail(char* into, const char* text, std::size_t text_size, std::uint32_t kind) {
  std::memcpy(into, ": ", 2);
  std::memcpy(into + 2, category_word(kind), CATEGORY_WORD_LENGTH);
  into[2 + CATEGORY_WORD_LENGTH] = ' ';
  std::memcpy(into + 3 + CATEGORY_WORD_LENGTH, text, text_size);
  into[3 + CATEGORY_WORD_LENGTH + text_size] = '\n';
}

void log_conversion_tail(ConverterRun& run, std::int64_t output_line, const char* tail, std::size_t size) {
  // "line %8d" and the tail, put together here: a formatted stream call
  // per conversion would cost more than the conversion. Straight into the
  // log's buffer when the line fits there.
  constexpr std::size_t HEAD_ROOM = 5 + LINE_NUMBER_ROOM;
  char* room = log_room(run, HEAD_ROOM + size);
  char head[HEAD_ROOM];
  char* line = room != nullptr ? room : head;
  std::memcpy(line, "line ", 5);
  const std::size_t length = 5 + put_line_number(line + 5, output_line);
  if (room != nullptr) {
    std::memcpy(line + length, tail, size);
    log_room_used(run, length + size);
    return;
  }
  write_log_bytes(run, line, length);
  write_log_bytes(run, tail, size);
}

void log_conversions_moved(ConverterRun& run, std::int64_t offset, const char* lines, std::size_t size) {
  // Numbers below 10^8 fill the field exactly: every line's tail starts at
  // the same place.
  constexpr std::size_t HEAD_SIZE = 5 + LINE_NUMBER_WIDTH;
  const char* const end = lines + size;
  while (lines < end) {
    std::int64_t number = 0;
    for (std::size_t i = 5; i < HEAD_SIZE; ++i)
      if (lines[i] != ' ') number = number * 10 + (lines[i] - '0');
    const char* tail = lines + HEAD_SIZE;
    const char* line_end = static_cast<const char*>(std::memchr(tail, '\n', static_cast<std::size_t>(end - tail))) + 1;
    log_conversion_tail(run, offset + number, tail, static_cast<std::size_t>(line_end - tail));
    lines = line_end;
  }
}

void log_conversion(ConverterRun& run, const char* start, const char* end, std::uint32_t kind) {
  const auto size = static_cast<std::size_t>(end - start);
  const std::size_t tail_size = conversion_log_tail_size(size);
  if (tail_size <= LOG_LINE_ROOM) {
    char tail[LOG_LINE_ROOM];
    put_conversion_log_tail(tail, start, size, kind);
    log_conversion_tail(run, run.output_lines + 1, tail, tail_size);
    return;
  }
  // A name of unusual length: the tail in pieces.
  log_conversion_tail(run, run.output_lines + 1, "", 0);
  char category[2 + CATEGORY_WORD_LENGTH + 2];
  put_conversion_log_tail(category, "", 0, kind);
  write_log_bytes(run, category, sizeof category - 1);  // not its newline
  write_log_bytes(run, start, size);
  write_log_bytes(run, "\n", 1);
}
