// The PORTUN log: every line shape the pipeline writes into it and every
// program reads back out of it. Writers and readers both come here, so that
// a shape changes in one place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// ---- The driver's header ----

// The header's first line begins so; its version follows.
inline constexpr std::string_view LOG_FIRST_LINE_HEAD = "PORTUN Version ";

// Each label with its colon and blank is 15 wide, so values share a column.
namespace log_label {
inline constexpr std::string_view START_TIME = "Start Time   : ";
inline constexpr std::string_view DEFINE_VALUE = "Define Value : ";
inline constexpr std::string_view INPUT_FILE = "Input File   : ";
inline constexpr std::string_view OUTPUT_FILE = "Output File  : ";
inline constexpr std::string_view LOG_FILE = "Log File     : ";
inline constexpr std::string_view HISTORY_FILE = "History File : ";
inline constexpr std::string_view COMMENT_FILE = "Comment File : ";
inline constexpr std::string_view CODE_COMMAND = "code conv cmd: ";
inline constexpr std::string_view END_TIME = "End Time     : ";
}  // namespace log_label

// "LABEL value\n".
std::string format_labelled_line(std::string_view label, std::string_view value);

// The value after `label` on `line` (no newline); false when the line does
// not carry that label.
bool read_labelled_line(std::string_view line, std::string_view label, std::string_view& value);

// ---- The driver's step records ----

std::string format_step_start(const char* title, const char* clock);
std::string format_step_end(const char* title, const char* clock);
std::string format_step_error(const char* program_name, int status);
// Follows the error record: the run ends there.
std::string format_run_terminated();

enum class StepRecordKind { none, start, end, error, terminated };

struct StepRecord {
  StepRecordKind kind = StepRecordKind::none;
  int step = 0;             // 1 to 6; 0 when the name is none of the steps'
  std::string_view name;    // the title (start, end) or the program (error)
  std::int64_t code = 0;    // error only
};

// `line` (no newline) read as one of the driver's step records.
StepRecord read_step_record(std::string_view line);

// Follows a log's step records line by line. A failed step is the one its
// error record names; its first error is the first E line within that step
// (after its start record), or the error record itself when it gave none.
class StepTracker {
 public:
  // Takes every line of the log, no newline; returns what the line was.
  StepRecordKind line(std::string_view text);

  int current_step() const { return current_step_; }
  int last_started_step() const { return last_step_; }
  bool failed() const { return failed_; }
  int failed_step() const { return failed_step_; }
  const std::string& failed_program() const { return failed_program_; }
  std::int64_t failed_code() const { return failed_code_; }
  const std::string& first_error() const { return first_error_; }
  // The first E line since the last start record, or since the log began.
  const std::string& step_error() const { return step_error_; }

 private:
  int current_step_ = 0;
  int last_step_ = 0;
  bool failed_ = false;
  int failed_step_ = 0;
  std::string failed_program_;
  std::int64_t failed_code_ = 0;
  std::string first_error_;
  std::string step_error_;
};

// ---- The converter's conversion lines ----

// One list, in the order reports list them. The log writes each word padded
// to 18; `none` is the blank word of a kind the converter does not name.
enum class ConversionCategory : std::uint8_t {
  func_name_convert,
  var_name_convert,
  func_arg_convert,
  special_convert,
  header_convert,
  header_delete,
  header_add,  // a Win32 header the converter put in for the conversions
  should_be_modified,
  none,
};
inline constexpr std::size_t CONVERSION_CATEGORY_COUNT = 9;
inline constexpr std::size_t CATEGORY_WORD_LENGTH = 18;

// The padded word as the log writes it.
const char* category_word(ConversionCategory category);
// The word without its padding; "NO-CATEGORY" for `none`.
const char* category_name(ConversionCategory category);
inline constexpr const char* HAND_WORK_CATEGORY_NAME = "SHOULD-BE-MODIFIED";
inline constexpr const char* NO_CATEGORY_NAME = "NO-CATEGORY";

struct ConversionLine {
  std::int64_t output_line;   // the first output line of the statement's block
  std::string_view category;  // the 18-character category word
  std::string_view name;      // the identifier or header name as written in the input
};

// One conversion line (newline included) read back; false when `line` is not
// exactly one.
bool parse_conversion_line(std::string_view line, ConversionLine& conversion);

// ---- The converter's statistics ----

struct RunStatistics {
  std::int64_t input_lines = 0;
  std::int64_t output_lines = 0;
  std::int64_t converted_lines = 0;
  std::int64_t percent = 0;
};

// The counts with their percentage: converted of output lines, rounded down.
RunStatistics make_statistics(std::int64_t input_lines, std::int64_t output_lines, std::int64_t converted_lines);

// The three statistics lines exactly as the converter writes them.
std::string format_statistics(const RunStatistics& statistics);
// The same into `text` without allocating (the converter writes them when
// memory may have run short); 160 bytes always suffice.
inline constexpr std::size_t STATISTICS_TEXT_SIZE = 160;
void format_statistics(const RunStatistics& statistics, char (&text)[STATISTICS_TEXT_SIZE]);

// The first statistics line begins so.
inline constexpr std::string_view STATISTICS_HEAD = "Input File : ";

// The three statistics lines at `at` of `log`; fills `statistics` and returns
// true when they are exactly the converter's form.
bool parse_statistics(std::string_view log, std::size_t at, RunStatistics& statistics);

struct ConverterLog {
  std::vector<ConversionLine> conversions;
  bool has_statistics = false;
  RunStatistics statistics;
  std::vector<std::string_view> messages;  // "KVR" lines, newline included
};

// Splits `log`, one converter run's lines ending with its statistics, into its parts. Returns an empty string, or the first line
// that fits none of them.
std::string parse_converter_log(std::string_view log, ConverterLog& parsed);

// ---- Messages and findings ----

// Whether `line` (newline included) is one message "KVRnnnnX(tag) text\n"
// with severity X = `severity`.
bool is_message_line(std::string_view line, char severity);

// "KVRnnnnX(tag) " with X being I or E, at the start of `line`.
inline constexpr std::size_t MESSAGE_HEAD_LENGTH = 15;
bool has_message_head(std::string_view line);

// A step's finding after the message head: "FILE: line N: text".
struct FindingText {
  std::string_view file;
  std::int64_t line = 0;
  std::string_view text;
};

std::string format_finding(std::string_view file, std::int64_t line, std::string_view text);

// Splits `rest`; the file is `expected_file` when the text begins with it,
// else it ends at the first ": line N: ". False when there is none.
bool split_finding(std::string_view rest, std::string_view expected_file, FindingText& finding);

// The step scripts' note that a history comment heads the intermediate file:
// its values are the comment's lines, the history file and the file headed.
inline constexpr const char* HISTORY_NOTE_ID = "KVR5108I";

// The converter's note that it left a name the program defines as written
// (--own-names): neither hand work nor a fault, a choice to check.
inline constexpr const char* OWN_NAME_NOTE_ID = "KVR3051I";

// The comment's line count from the text of a history note (after its
// head); false when `rest` is not one.
bool read_history_note(std::string_view rest, std::int64_t& lines);

// Whether `line` (no newline) matches the printf-like `format` (its own
// newline ignored): %s matches any text, %d (with a width or a length, as
// PRId64 gives) a decimal number after blanks, %% a per cent sign. The
// matched texts go to `fields`.
bool match_format(std::string_view line, std::string_view format, std::vector<std::string_view>& fields);

// A decimal field matched by %d; saturates rather than overflows.
std::int64_t field_number(std::string_view digits);
