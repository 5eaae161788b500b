// Converter start-up, main loop, statistics and shutdown.
#include "converter_run.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <utility>

#include "first_look.h"
#include "header_needs.h"
#include "header_places.h"
#include "memory.h"
#include "own_names.h"
#include "messages.h"
#include "include_line.h"
#include "read_ahead_judges.h"
#include "platform.h"
#include "portun_log.h"
#include "printable_name.h"
#include "rule_choice.h"
#include "rule_needs.h"
#include "rule_registry.h"
#include "run_output.h"
#include "scan_context.h"
#include "fast_simple_lines.h"
#include "statement.h"
#include "statement_ahead.h"

namespace {

// On a fatal error: what was written and what is held back goes out, in
// order, before the message; the run is ending anyway, so nothing is
// reported, and a failure only decides whether the output counts as given.
void write_stages_on_fatal(void* state) {
  ConverterRun& run = *static_cast<ConverterRun*>(state);
  if (!write_output_on_fatal(run)) run.output_given = false;
  // After all handed over: the held text comes later in the output.
  if (run.output != nullptr) {
    write_held_unchecked(run);
    if (std::fflush(run.output) != 0 || std::ferror(run.output)) run.output_given = false;
  }
  // The message goes to the log after all that waits for it.
  write_log_on_fatal(run);
  // For portun, an output the converter did not give is no output at all:
  // portun then keeps the old one.
  if (run.options.tempoutname != nullptr && !run.output_given) platform::remove_file(run.options.tempoutname);
}

// The file written: portun's temporary when it asks for one. Messages name
// outsrcname either way, the file the user knows.
const char* output_path(const ConverterRun& run) {
  return run.options.tempoutname != nullptr ? run.options.tempoutname : run.options.outsrcname;
}

// A comment file is a few lines put before every converted place; the bound
// keeps a device or an endless pipe from exhausting memory.
constexpr std::size_t COMMENT_LIMIT = std::size_t{1} << 20;

// Read to its end, not by the size the file system gives: a pipe or a
// device has none, and a file may grow meanwhile. A regular file's size is
// only where the buffer starts. One byte past the bound is read to tell a
// file at the bound from a larger one.
void read_comment_file(ConverterRun& run) {
  const char* name = run.options.commentfile;
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) fail_file(MessageId::KVR1003E, name, name);
  constexpr std::size_t FIRST_SIZE = 256;
  constexpr std::size_t MOST_SIZE = COMMENT_LIMIT + 2;
  std::uint64_t file_size = 0;
  std::size_t capacity = FIRST_SIZE;
  // One byte more than the size, so that the read that finds the end
  // needs no growth.
  if (platform::regular_file_size(file, file_size))
    capacity = static_cast<std::size_t>(std::clamp<std::uint64_t>(file_size + 2, FIRST_SIZE, MOST_SIZE));
  char* text = static_cast<char*>(alloc_zeroed(capacity));
  std::size_t length = 0;
  while (length <= COMMENT_LIMIT) {
    if (length == capacity - 1) {
      capacity = std::min(capacity * 2, MOST_SIZE);
      text = static_cast<char*>(realloc_or_die(text, capacity));
    }
    const std::size_t got = std::fread(text + length, 1, capacity - 1 - length, file);
    length += got;
    if (got == 0) break;
  }
  run.comment_text = text;
  if (length > COMMENT_LIMIT) fail_file_because(MessageId::KVR1004E, name, name, "larger than 1 MiB");
  if (std::ferror(file)) fail_file(MessageId::KVR1004E, name, name);
  std::fclose(file);
  run.comment_length = platform::fold_line_ends(text, length);
  text[run.comment_length] = '\0';
}

// Rules with clauses: the run keeps the headers its conversions need and
// the includes passed, takes every statement through the token loop, and
// looks a regular input over first.
void look_for_header_needs(ConverterRun& run) {
  if (!registry_has_clauses(*run.registry)) return;
  run.header_needs = new HeaderNeeds;
  run.token_loop_only = true;
  look_over_input(run, *run.header_needs);
}

// The rules of --rules, read before any file is opened: a fault ends the
// run with every fault on standard error and nothing written.
ChosenRules read_chosen_rules(const RunOptions& options) {
  ChosenRules chosen = choose_rules(options.rules, options.no_standard);
  if (chosen.faults.empty()) return chosen;
  for (const std::string& fault : chosen.faults) write_printable_line(stderr, fault + "\n");
  report_fatal(MessageId::KVR4004E, tag::tmke, chosen.faulty_value.c_str());
}

// The own names of --own-names, read before any file is opened, as the
// command line is checked: a fault ends the run with every fault on
// standard error and nothing written. Read also where they do not apply,
// so that a faulty file is refused whatever the rules.
OwnNames* read_own_names_file(const RunOptions& options) {
  if (options.own_names == nullptr) return nullptr;
  auto* names = new OwnNames;
  std::vector<std::string> faults;
  if (!read_own_names(options.own_names, *names, faults)) {
    for (const std::string& fault : faults) write_printable_line(stderr, fault + "\n");
    delete names;
    report_fatal(MessageId::KVR1001E, tag::mini);
  }
  if (own_names_apply(options)) return names;
  delete names;
  return nullptr;
}

}  // namespace

void open_run(ConverterRun& run, ConverterWorkers& workers, int argc, const char* const* argv,
              ReadAheadJudges::Mode read_ahead) {
  run = ConverterRun{};
  run.judges = &workers.judges;
  // From the first check on, so that an early end removes portun's temporary too.
  set_fatal_flush(write_stages_on_fatal, &run);
  if (parse_run_options(run.options, argc, argv) != 1 || !is_define_name(run.options.defname) ||
      !names_distinct_files(run.options))
    report_fatal(MessageId::KVR1001E, tag::mini);
  const bool rules_given = rules_chosen(run.options);
  ChosenRules chosen;
  if (rules_given) {
    platform::keep_freed_blocks();
    chosen = read_chosen_rules(run.options);
  }
  run.own_names = read_own_names_file(run.options);
  run.log = std::fopen(run.options.logname, "a");
  if (run.log == nullptr) fail_file(MessageId::KVR1003E, "logfile", run.options.logname);
  std::setvbuf(run.log, nullptr, _IONBF, 0);
  start_log_writes(run, workers.writes);
  set_fatal_log(run.log);
  // Binary: a text-mode read may end at a 0x1A byte; line ends are folded by the reader.
  run.input = std::fopen(run.options.insrcname, "rb");
  if (run.input == nullptr) fail_file(MessageId::KVR1003E, "inputfile", run.options.insrcname);
  if (run.options.commentfile != nullptr) read_comment_file(run);
  run.input_lines = 0;
  run.output_lines = 0;
  run.converted_lines = 0;
  run.registry = nullptr;
  if (rules_given) build_registry(run, std::move(chosen));
  else build_registry(run);
  look_for_header_needs(run);
  // Own names are looked up where a rule is found, which the token loop
  // alone does: no fast path nor judge need to know them.
  if (run.own_names != nullptr) run.token_loop_only = true;
  // Last: whatever fails before leaves an existing output as it was.
  run.output = std::fopen(output_path(run), "w");
  if (run.output == nullptr) fail_file(MessageId::KVR1003E, "outputfile", run.options.outsrcname);
  run.output_given = true;
  std::setvbuf(run.output, nullptr, _IONBF, 0);
  start_output_writes(run);
  // Judges read ahead of the includes a lookup depends on, and before the
  // place the headers go: with clauses, every statement is the token loop's.
  const bool token_loop_alone = run.header_needs != nullptr || run.own_names != nullptr;
  run.judges->start(token_loop_alone ? ReadAheadJudges::Mode::off : read_ahead, run, judge_lines,
                    convert_statement_ahead);
}

void run_conversion(ConverterRun& run) {
  ScanContext context{};
  context.run = &run;
  // The counters start at 0, but for tests that start them near a limit.
  context.held_counted_lines = run.input_lines;
  std::size_t header_lines = 0;
  const std::string headers = first_line_headers(run, header_lines);
  if (!headers.empty()) write_header_block(run, headers, header_lines);
  for (;;) {
    if (!include_line_follows(context)) pass_plain_statements(context);
    // Before the single include line, which hands out a line it does not take.
    if (convert_include_run(context) || take_statement_ahead(context) || convert_include_statement(context)) continue;
    if (scan_statement(context) == 0) break;
    flush_statement(context);
  }
  release_main_context(context);
  flush_output(run);
  write_statistics(run);
}

void write_statistics(ConverterRun& run) {
  const RunStatistics statistics = make_statistics(run.input_lines, run.output_lines, run.converted_lines);
  char text[STATISTICS_TEXT_SIZE];
  format_statistics(statistics, text);
  write_log(run, "%s", text);
}

void close_run(ConverterRun& run) {
  if (run.judges != nullptr) run.judges->finish();
  free_block(run.comment_text);
  run.comment_text = nullptr;
  if (run.input != nullptr) std::fclose(run.input);
  run.input = nullptr;
  if (run.output != nullptr) {
    if (!finish_output_writes(run)) fail_output_write(run);
    std::FILE* output = run.output;
    run.output = nullptr;
    if (std::fclose(output) != 0) {
      run.output_given = false;
      fail_file(MessageId::KVR1005E, "outputfile", run.options.outsrcname);
    }
  }
  if (run.log != nullptr) {
    if (!finish_log_writes(run)) fail_log_write(run);
    std::FILE* log = run.log;
    run.log = nullptr;
    set_fatal_log(nullptr);
    if (std::fclose(log) != 0) fail_file(MessageId::KVR1005E, "logfile", run.options.logname);
  }
  release_registry(run);
  delete run.header_needs;
  run.header_needs = nullptr;
  delete run.own_names;
  run.own_names = nullptr;
  set_fatal_flush(nullptr, nullptr);
}
