// Log header, step records, end-time line and the converter's arguments.
#include "log_records.h"

#include <cstdio>

#include "messages.h"
#include "platform.h"
#include "portun_log.h"
#include "program_help.h"

namespace {

// Three letters a name with nothing between, so name i starts at 3 * i: weekday 2 gives offset 6,
// "Tue".
constexpr const char* DAY_NAMES = "SunMonTueWedThuFriSat";
constexpr const char* MONTH_NAMES = "JanFebMarAprMayJunJulAugSepOctNovDec";

// Shown by -z between the settings and the blank line that ends the header.
constexpr const char* STAFF_CREDITS[] = {
    "*** Staff ***\n",
    "Planning     : the porting aid team\n",
    "Design       : the porting aid team\n",
    "Programs     : the driver and converter developers\n",
    "Rule tables  : the table maintainers\n",
    "Step scripts : the script developers\n",
    "Testing      : everyone who sent in a sample\n",
};
static_assert(sizeof STAFF_CREDITS / sizeof STAFF_CREDITS[0] == 7, "the credit block has seven lines");

const char* or_default(const char* value, const char* fallback) { return value != nullptr ? value : fallback; }

// Empty when the operation is converted, else "not ".
const char* negation(int converted) { return converted == 1 ? "" : "not "; }

// Out-of-range values become 0, which keeps the offsets in format_full_date inside the name
// tables: a tm_mon of 12 prints "Jan".
int clamp_index(int value, int count) { return value >= 0 && value < count ? value : 0; }

// A step may end in mid-line, killed or not: a record glued to its partial
// line would be read as neither. A log that cannot be read is left to the
// record's own open, which reports it.
void end_partial_line(const char* log) {
  std::FILE* file = std::fopen(log, "rb");
  if (file == nullptr) return;
  // The seek to one byte before the end fails on an empty log, which therefore counts as having no
  // partial line.
  const bool partial = std::fseek(file, -1, SEEK_END) == 0 && std::fgetc(file) != '\n';
  std::fclose(file);
  if (partial) log_message(log, 0, "a", "\n");
}

}  // namespace

std::tm local_now() {
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  // Returned by value, since localtime hands out shared storage that a later call may overwrite.
  if (local != nullptr) return *local;
  // Zeroed fields alone would mean day 0 of 1900. With these three set, the date prints as Thu Jan
  // 01 00:00:00 1970.
  std::tm epoch{};
  epoch.tm_mday = 1;
  epoch.tm_year = 70;
  epoch.tm_wday = 4;
  return epoch;
}

std::string format_full_date(const std::tm& time) {
  char text[64];
  // The precision .3 ends each name, as the tables have no terminator between names. tm_year
  // counts from 1900, so 98 prints as 1998.
  std::snprintf(text, sizeof text, "%.3s %.3s %02d %02d:%02d:%02d %d\n",
                DAY_NAMES + 3 * clamp_index(time.tm_wday, 7), MONTH_NAMES + 3 * clamp_index(time.tm_mon, 12),
                time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec, time.tm_year + 1900);
  return text;
}

std::string format_clock(const std::tm& time) {
  char text[100];
  // On 0 strftime leaves the buffer's contents unspecified, so the text must not be used.
  if (std::strftime(text, sizeof text, "%H:%M:%S", &time) == 0) return "00:00:00";
  return text;
}

int write_log_header(const RunOptions& options, const char* mode) {
  const char* log = options.logname;
  // The finished line goes through "%s", so that a percent sign in a file name is printed and not
  // taken for a conversion.
  const auto labelled = [log](std::string_view label, const char* value) {
    log_message(log, 0, "a", "%s", format_labelled_line(label, value).c_str());
  };
  // This must be the first record: with "w" it empties the log, and everything after it appends.
  log_message(log, 1, mode, "%s%s\n", std::string(LOG_FIRST_LINE_HEAD).c_str(), product_version());
  log_message(log, 0, "a", "*** Convert Information ***\n");
  // format_full_date brings its own newline, so the format has none.
  log_message(log, 0, "a", "%s%s", std::string(log_label::START_TIME).c_str(), format_full_date(local_now()).c_str());
  labelled(log_label::DEFINE_VALUE, options.defname);
  labelled(log_label::INPUT_FILE, options.insrcname);
  labelled(log_label::OUTPUT_FILE, options.outsrcname);
  labelled(log_label::LOG_FILE, options.logname);
  labelled(log_label::HISTORY_FILE, or_default(options.histfile, "None"));
  labelled(log_label::COMMENT_FILE, or_default(options.commentfile, "None"));
  labelled(log_label::CODE_COMMAND, or_default(options.nkfabspath, "nkf32"));
  log_message(log, 0, "a", "Convert Mode : open/read/write/close are %sconverted \n", negation(options.convertio));
  log_message(log, 0, "a", "               malloc/free are %sconverted \n", negation(options.convertmem));
  if (options.showstaff == 1) {
    for (const char* line : STAFF_CREDITS) log_message(log, 0, "a", "%s", line);
  }
  log_message(log, 0, "a", "\n");
  return 0;
}

// The same mode serves the start, error and end records, so callers need an appending one: with
// "w" each record would start the log anew. The status passes from the program to `finish`, and
// only what `finish` returns chooses between the end record and the error records.
int run_step(const RunOptions& options, const char* mode, const StepCommand& command,
             const char* program_name, const char* title, const StepFinish& finish) {
  const char* log = options.logname;
  // Written before the program starts, so that whatever the step itself appends to the log comes
  // after its start record.
  log_message(log, 1, mode, "%s", format_step_start(title, format_clock(local_now()).c_str()).c_str());
  // An empty program is one the search along PATH did not find.
  if (command.program.empty()) report_stderr(MessageId::KVR2056E, tag::fu2n, command.args[0].c_str());
  // The -1 for a program that was not found goes to `finish` like any other status, so a callback
  // must cope with a program that never ran.
  int status = command.program.empty() ? -1 : platform::run_program(command.program, command.args);
  // This comes before `finish`, which may write log records of its own, as place_converted_output
  // does on failure.
  end_partial_line(log);
  if (finish) status = finish(status);
  if (status != 0) {
    log_message(log, 1, mode, "%s", format_step_error(program_name, status).c_str());
    log_message(log, 1, mode, "%s", format_run_terminated().c_str());
    return status;
  }
  log_message(log, 1, mode, "%s", format_step_end(title, format_clock(local_now()).c_str()).c_str());
  return 0;
}

int write_end_time(const RunOptions& options) {
  log_message(options.logname, 0, "a", "%s%s", std::string(log_label::END_TIME).c_str(),
              format_full_date(local_now()).c_str());
  return 0;
}
