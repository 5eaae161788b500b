// What the report knows of each converted file and of the whole set: read
// from the logs, written out as JSON, SARIF and HTML.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "portun_log.h"

namespace report {

enum class RunStatus {
  complete,    // every step ran and the end-time line is there
  failed,      // a step ended with a status other than 0
  cut_short,   // the log ends before the run's end: no end time, no error record
  unreadable,  // the log could not be read at all
};
const char* status_name(RunStatus status);

// Which of a file's two sides a place is about: the converter's and steps 5
// and 6's findings are about the output, steps 1, 2 and 4's about the input.
enum class Side { input, output };

struct Conversion {
  std::int64_t output_line = 0;  // first output line of the statement's block
  std::string category;          // the category word without its padding
  std::string name;              // as written in the input
};

struct Finding {
  std::string id;          // KVR5nnnI
  int step = 0;            // 1 to 6; 0 when no step record was open
  std::string file;        // as the step named it
  std::int64_t line = 0;   // as the step counted it
  std::string text;        // the message after "file: line N: "
  Side side = Side::input;
  std::int64_t side_line = 0;  // the line in the file of `side`
};

// A step message that names no line (what the step did, its count).
struct StepNote {
  std::string id;
  int step = 0;
  std::string text;  // after the "KVRnnnnX(tag) " head
};

// What a log says of its run as a whole: a small record per file, kept for
// the whole report while the file's conversions, findings and notes go by.
struct FileSummary {
  std::string log_path;
  bool has_header = false;
  std::string input_path;   // as the header names them; empty without header
  std::string output_path;
  std::string define_name;
  RunStatus status = RunStatus::cut_short;
  int last_step = 0;          // the last step whose start record is in the log
  int failed_step = 0;        // with `failed`
  std::int64_t failed_code = 0;
  std::string failure_message;  // the step's first error line, else the error record
  bool user_tables = false;
  std::string rules;  // the words of --rules as the converter names them; empty without
  bool has_statistics = false;
  std::int64_t input_lines = 0;
  std::int64_t output_lines = 0;
  std::int64_t converted_lines = 0;
  std::int64_t history_lines = 0;  // lines step 1 put at the head of the source
  std::int64_t hand_work_places = 0;
};

// A summary with every entry of its log.
struct FileReport : FileSummary {
  std::vector<Conversion> conversions;
  std::vector<Finding> findings;
  std::vector<StepNote> notes;
};

// The distinct --rules of the files, in the order they first come; empty
// when no run was given any.
std::vector<std::string> rules_of_runs(const std::vector<FileSummary>& files);

inline constexpr const char* HAND_WORK_CATEGORY = HAND_WORK_CATEGORY_NAME;

// The converter writes blanks for a rule kind it has no word for.
inline constexpr const char* NO_CATEGORY = NO_CATEGORY_NAME;

// The conversion categories in the order the report lists them: the log's.
inline constexpr std::size_t CATEGORY_COUNT = CONVERSION_CATEGORY_COUNT;
const char* category_of(std::size_t index);

// Writers append their text to a string and hand it to a Drain between
// entries and inside long texts, which may write it out and clear it: a
// report of a large tree never has to be whole in memory.
using Drain = std::function<void(std::string& text)>;

// One place a user has to look at: a conversion marked for hand work, or a
// step finding.
struct Place {
  Side side;
  std::int64_t line;
  const Conversion* conversion;  // exactly one of the two is set
  const Finding* finding;
};
bool is_hand_work(const Conversion& conversion);

// The page lists a file's places input first, each side by line; places
// that tie keep their order.
bool listed_before(Side side_a, std::int64_t line_a, Side side_b, std::int64_t line_b);

// converted x 100 / total, truncated; 0 when total is 0.
std::int64_t percent_of(std::int64_t converted, std::int64_t total);

// Counted as the logs are read, so no log has to stay in memory for them.
struct Totals {
  std::int64_t files = 0;
  std::int64_t complete = 0;
  std::int64_t failed = 0;
  std::int64_t cut_short = 0;
  std::int64_t unreadable = 0;
  std::int64_t input_lines = 0;
  std::int64_t output_lines = 0;
  std::int64_t converted_lines = 0;
  std::int64_t conversions = 0;
  std::int64_t findings = 0;
  std::int64_t hand_work_places = 0;
  std::vector<std::int64_t> per_category;  // CATEGORIES order
  std::vector<std::int64_t> per_area;      // AREAS order (api_areas.h)
  std::int64_t per_step_findings[7] = {};  // index 0: outside any step

  Totals();
  void count(const Conversion& conversion);
  void count(const Finding& finding);
  void count(const FileSummary& file);  // after its entries
  void add(const Totals& other);  // the entries' counts of `other`
};

// The area a hand-work place counts under.
std::size_t area_of_place(const Place& place);

}  // namespace report
