// The step table and the main flow of portun.
#include "pipeline.h"

#include <cstdio>
#include <string>
#include <vector>

#include "converted_output.h"
#include "install_directory.h"
#include "log_records.h"
#include "own_names.h"
#include "messages.h"
#include "pipeline_steps.h"
#include "platform.h"
#include "printable_name.h"
#include "program_help.h"
#include "rule_choice.h"
#include "run_options.h"
#include "temp_files.h"

namespace {

// What every step may be given: the user's options with the user's own file
// names, the install directory and the files in the run's folder.
struct StepValues {
  const RunOptions& options;
  const std::string& install_directory;
  const std::string& intermediate;  // written by step 1, read by steps 2 to 4
  const std::string& scratch;       // step 1's alone
  const platform::Folder& run_folder;
  const ConvertedOutput& converted;  // written by step 3, then put in place of the output
};

using AddArguments = void (*)(const StepValues& values, std::vector<std::string>& args);

struct PipelineStep {
  const PipelineStepName& name;
  bool is_script;            // run by perl; otherwise a program in the install directory
  AddArguments add_arguments;
};

void add_convert_code_arguments(const StepValues& v, std::vector<std::string>& args) {
  args.insert(args.end(), {v.options.insrcname, v.intermediate, v.options.logname, v.scratch});
  if (v.options.histfile != nullptr) args.emplace_back(v.options.histfile);
  if (v.options.nkfabspath != nullptr) args.insert(args.end(), {"-k", v.options.nkfabspath});
}

void add_check_define_arguments(const StepValues& v, std::vector<std::string>& args) {
  args.insert(args.end(), {v.options.defname, v.intermediate, v.options.logname});
}

void add_converter_arguments(const StepValues& v, std::vector<std::string>& args) {
  RunOptions converter = v.options;
  converter.insrcname = v.intermediate.c_str();
  converter.tempoutname = v.converted.path.c_str();
  const std::vector<std::string> converter_args = format_run_options(converter, CommandLineOf::portunc);
  args.insert(args.end(), converter_args.begin(), converter_args.end());
}

// The checks after the converter are given the file their step reads.
template <StepFile reads>
void add_checked_file_arguments(const StepValues& v, std::vector<std::string>& args) {
  static_assert(reads != StepFile::input);
  args.insert(args.end(), {reads == StepFile::output ? v.options.outsrcname : v.intermediate.c_str(), v.options.logname});
}

constexpr PipelineStep PIPELINE_STEPS[] = {
    {PIPELINE_STEP_NAMES[0], true, add_convert_code_arguments},
    {PIPELINE_STEP_NAMES[1], true, add_check_define_arguments},
    {PIPELINE_STEP_NAMES[2], false, add_converter_arguments},
    {PIPELINE_STEP_NAMES[3], true, add_checked_file_arguments<PIPELINE_STEP_NAMES[3].reads>},
    {PIPELINE_STEP_NAMES[4], true, add_checked_file_arguments<PIPELINE_STEP_NAMES[4].reads>},
    {PIPELINE_STEP_NAMES[5], true, add_checked_file_arguments<PIPELINE_STEP_NAMES[5].reads>},
};

// A script runs as: perl -I D D/script values...; perl comes from PATH and an
// empty program means it was not found there.
StepCommand build_step_command(const PipelineStep& step, const StepValues& values) {
  StepCommand command;
  const std::string program_path = join_path(values.install_directory, step.name.program_name);
  if (step.is_script) {
    const std::string perl = std::string("perl") + platform::PROGRAM_SUFFIX;
    command.program = platform::find_program_on_path(perl.c_str());
    command.args = {"perl", "-I", values.install_directory, program_path};
  } else {
    command.program = program_path + platform::PROGRAM_SUFFIX;
    command.args = {command.program};
  }
  step.add_arguments(values, command.args);
  return command;
}

// Newlines in the file, or -1 when it cannot be read to its end.
long long count_lines(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return -1;
  long long lines = 0;
  char block[64 * 1024];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) != 0)
    for (std::size_t i = 0; i < got; ++i) lines += block[i] == '\n';
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  return failed ? -1 : lines;
}

// The converter's messages name the temporary copy it read, which is gone
// after the run: the log says what that file was. Step 1 keeps the input's
// lines, so what it added before them is the difference.
void note_converter_input(const StepValues& values) {
  const long long copy = count_lines(values.intermediate);
  const long long input = count_lines(values.options.insrcname);
  if (copy < 0 || input < 0 || copy < input) return;
  log_message(values.options.logname, 1, "a", message_format(MessageId::KVR2055I), tag::fu2n,
              values.intermediate.c_str(), static_cast<int>(copy - input));
}

// Runs the steps in order up to the first failure or a request to end; the
// end-time line follows the last step whatever its status. Returns the
// status of the last step run.
int run_steps(const StepValues& values) {
  constexpr std::size_t STEP_COUNT = sizeof PIPELINE_STEPS / sizeof PIPELINE_STEPS[0];
  int status = 0;
  for (std::size_t i = 0; i < STEP_COUNT && status == 0 && platform::termination_requested() == 0; ++i) {
    const PipelineStep& step = PIPELINE_STEPS[i];
    // Right after the converter: steps 5 and 6 read the output.
    StepFinish finish;
    if (!step.is_script)
      finish = [&values](int program_status) {
        return place_converted_output(values.run_folder, values.converted, values.options, program_status);
      };
    status = run_step(values.options, "a", build_step_command(step, values), step.name.program_name, step.name.title,
                      finish);
    // Step 1's scratch file is of no use once it has ended, however it ended.
    if (i == 0) remove_scratch_file();
    if (status != 0 && !step.is_script) note_converter_input(values);
    if (i == STEP_COUNT - 1) write_end_time(values.options);
  }
  return status;
}

// The output and the log are read again by later steps and appended to
// between records: a pipe, a device or the driver's own standard output
// would lose or mix what the run writes.
bool is_plain_file_name(const char* name) {
  const platform::PathKind kind = platform::path_kind(name);
  return (kind == platform::PathKind::missing || platform::is_regular_file(name)) &&
         !platform::is_standard_output_file(name);
}

bool is_acceptable_command_line(RunOptions& options, int argc, const char* const* argv) {
  // -t is the converter's alone: the driver makes that file itself.
  return parse_run_options(options, argc, argv) == 1 && options.tempoutname == nullptr &&
         names_distinct_files(options) && history_file_distinct(options) &&
         is_plain_file_name(options.outsrcname) && is_plain_file_name(options.logname);
}

// The rules of --rules, checked as the converter will read them: a fault
// refuses the command line, each fault said first.
bool rules_acceptable(const RunOptions& options) {
  if (!rules_chosen(options)) return true;
  const ChosenRules chosen = choose_rules(options.rules, options.no_standard);
  for (const std::string& fault : chosen.faults) write_printable_line(stderr, fault + "\n");
  return chosen.faults.empty();
}

// The own names of --own-names, checked as the converter will read them,
// whatever the rules: a fault refuses the command line, each fault said first.
bool own_names_acceptable(const RunOptions& options) {
  if (options.own_names == nullptr) return true;
  OwnNames names;
  std::vector<std::string> faults;
  const bool read = read_own_names(options.own_names, names, faults);
  for (const std::string& fault : faults) write_printable_line(stderr, fault + "\n");
  return read;
}

}  // namespace

int run_pipeline(int argc, const char* const* argv) {
  if (answer_help_or_version(Program::driver, argc, argv)) return 0;
  RunOptions options{};
  if (!is_acceptable_command_line(options, argc, argv) || !rules_acceptable(options) ||
      !own_names_acceptable(options)) {
    report_stderr(MessageId::KVR1001E, tag::fu2n);
    report_stderr(MessageId::USAGE);
    return 3;
  }
  platform::catch_termination();
  write_log_header(options, "w");
  RunFolder folder;
  platform::FolderCheck refusal;
  const int folder_status = make_run_folder(folder, refusal);
  if (folder_status != 0) {
    report_stderr(MessageId::KVR2051E, tag::fu2n);
    if (!refusal.reason.empty()) report_folder_reason(refusal);
    return folder_status;
  }
  const std::string install_directory = find_install_directory(argv[0]);
  if (install_directory.empty()) {
    remove_run_folder();
    report_stderr(MessageId::KVR2054E, tag::fu2n);
    return 5;
  }
  ConvertedOutput converted;
  if (!make_converted_output(held_run_folder(), folder.path, options, converted)) {
    const platform::SystemError error = platform::last_error();
    remove_run_folder();
    report_stderr(MessageId::KVR2051E, tag::fu2n);
    report_file_reason(folder.path.c_str(), error);
    return 2;
  }
  const int status =
      run_steps({options, install_directory, folder.intermediate, folder.scratch, held_run_folder(), converted});
  remove_run_folder();
  if (const int request = platform::termination_requested()) platform::end_by_termination(request);
  return platform::process_exit_status(status);
}
