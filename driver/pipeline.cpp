// The step table and the main flow of portun.
#include "pipeline.h"

#include <string>
#include <vector>

#include "install_directory.h"
#include "log_records.h"
#include "messages.h"
#include "platform.h"
#include "run_options.h"
#include "temp_files.h"

namespace {

// What every step may be given: the user's options with the user's own file
// names, the install directory and the two temporary files.
struct StepValues {
  const RunOptions& options;
  const std::string& install_directory;
  const std::string& intermediate;  // written by step 1, read by steps 2 to 4
  const std::string& scratch;       // step 1's alone
};

using AddArguments = void (*)(const StepValues& values, std::vector<std::string>& args);

struct PipelineStep {
  const char* title;         // in the start and end records
  const char* program_name;  // in the error record; also the script's file name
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
  const std::vector<std::string> converter_args = format_converter_arguments(converter);
  args.insert(args.end(), converter_args.begin(), converter_args.end());
}

void add_intermediate_arguments(const StepValues& v, std::vector<std::string>& args) {
  args.insert(args.end(), {v.intermediate, v.options.logname});
}

void add_output_arguments(const StepValues& v, std::vector<std::string>& args) {
  args.insert(args.end(), {v.options.outsrcname, v.options.logname});
}

constexpr PipelineStep PIPELINE_STEPS[] = {
    {"Convert char. code & Add history comments", "kvrppadh.pl", true, add_convert_code_arguments},
    {"Check define-value", "kvrppcdn.pl", true, add_check_define_arguments},
    {"Convert functions", "portunc", false, add_converter_arguments},
    {"Check Column length(Over 72)", "kvrppccn.pl", true, add_intermediate_arguments},
    {"Check errno", "kvrppfen.pl", true, add_output_arguments},
    {"Check Byte-order problem", "kvrppfle.pl", true, add_output_arguments},
};

// A script runs as: perl -I D D/script values...; perl comes from PATH and an
// empty program means it was not found there.
StepCommand build_step_command(const PipelineStep& step, const StepValues& values) {
  StepCommand command;
  const std::string program_path = join_path(values.install_directory, step.program_name);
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

// Runs the steps in order up to the first failure; the end-time line follows
// the last step whatever its status. Returns the status of the last step run.
int run_steps(const StepValues& values) {
  constexpr std::size_t STEP_COUNT = sizeof PIPELINE_STEPS / sizeof PIPELINE_STEPS[0];
  int status = 0;
  for (std::size_t i = 0; i < STEP_COUNT && status == 0; ++i) {
    const PipelineStep& step = PIPELINE_STEPS[i];
    status = run_step(values.options, "a", build_step_command(step, values), step.program_name, step.title);
    // Step 1's scratch file is of no use once it has ended, however it ended.
    if (i == 0) remove_if_exists(values.scratch);
    if (i == STEP_COUNT - 1) write_end_time(values.options);
  }
  return status;
}

struct TempFiles {
  std::string intermediate;
  std::string scratch;
};

void remove_temp_files(const TempFiles& files) {
  if (!files.intermediate.empty()) remove_if_exists(files.intermediate);
  if (!files.scratch.empty()) remove_if_exists(files.scratch);
}

// Names both files, checks their directory, then creates them. Returns 0, or
// the exit status after reporting KVR2051E; nothing is left behind on failure.
int make_temp_files(TempFiles& files) {
  TempNamer namer{platform::temp_directory()};
  std::string intermediate = next_free_name(namer);
  std::string scratch = intermediate.empty() ? std::string() : next_free_name(namer);
  if (scratch.empty()) {
    report_stderr(MessageId::KVR2051E, tag::fu2n);
    return 2;
  }
  const std::string directory = temp_directory_of(intermediate);
  if (platform::path_kind(directory.c_str()) != platform::PathKind::directory) {
    report_stderr(MessageId::KVR2051E, tag::fu2n);
    return 1;
  }
  if (!reserve_temp_file(namer, intermediate)) {
    report_stderr(MessageId::KVR2051E, tag::fu2n);
    return 2;
  }
  files.intermediate = intermediate;
  if (!reserve_temp_file(namer, scratch)) {
    remove_temp_files(files);
    files.intermediate.clear();
    report_stderr(MessageId::KVR2051E, tag::fu2n);
    return 2;
  }
  files.scratch = scratch;
  return 0;
}

}  // namespace

int run_pipeline(int argc, const char* const* argv) {
  RunOptions options{};
  if (parse_run_options(options, argc, argv) != 1 || !names_distinct_files(options)) {
    report_stderr(MessageId::KVR1001E, tag::fu2n);
    report_stderr(MessageId::USAGE);
    return 3;
  }
  write_log_header(options, "w");
  TempFiles files;
  const int temp_status = make_temp_files(files);
  if (temp_status != 0) return temp_status;
  const std::string install_directory = find_install_directory(argv[0]);
  if (install_directory.empty()) {
    remove_temp_files(files);
    report_stderr(MessageId::KVR2054E, tag::fu2n);
    return 5;
  }
  const int status = run_steps({options, install_directory, files.intermediate, files.scratch});
  remove_temp_files(files);
  return platform::process_exit_status(status);
}
