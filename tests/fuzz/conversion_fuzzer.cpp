// Fuzz target: one in-process conversion of the input, checked with the
// round-trip checker and against conversions along the converter's other
// ways that need no threads (the token loop alone, the fast paths without
// lines judged ahead). The first byte picks the options, the rest is the C
// source. Any bad end or mismatch aborts, so the fuzzer keeps the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "in_process_run.h"
#include "roundtrip_check.h"

namespace {

// Comment texts the option byte chooses from: none, empty, lines, and a
// line without its newline.
const char* const COMMENTS[] = {nullptr, "", "/* c1 */\n/* c2 */\n", "/* open line */"};

void print_command(const RunOutcome& outcome) {
  std::fprintf(stderr, "  portunc");
  for (std::size_t i = 1; i < outcome.arguments.size(); ++i) std::fprintf(stderr, " %s", outcome.arguments[i].c_str());
  std::fprintf(stderr, "\n");
}

[[noreturn]] void report_failure(const CheckResult& checked, const RunOutcome& outcome) {
  std::fprintf(stderr, "round trip: %s: %s\n", verdict_name(checked.verdict), checked.problem.c_str());
  print_command(outcome);
  std::abort();
}

[[noreturn]] void report_difference(ConversionPath path, const RunOutcome& outcome) {
  std::fprintf(stderr, "the %s and the %s differ\n", path_name(path), path_name(ConversionPath::judged_at_once));
  print_command(outcome);
  std::abort();
}

}  // namespace

extern "C" {

int LLVMFuzzerInitialize(int*, char***) {
  prepare_in_process_runs();
  return 0;
}

int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  const RunOptionsSet options{(flags & 1) != 0, (flags & 2) != 0, COMMENTS[(flags >> 2) & 3]};

  // Read and judged on this thread: the same every time, and every line
  // judged before the scan gets there.
  const RunOutcome outcome = convert_in_process(input, options, ConversionPath::judged_at_once);
  for (const ConversionPath path : {ConversionPath::token_loop, ConversionPath::fast_paths}) {
    const RunOutcome other = convert_in_process(input, options, path);
    if (other.status != outcome.status || other.standard_error != outcome.standard_error ||
        other.output != outcome.output || other.log != outcome.log)
      report_difference(path, outcome);
  }
  ConversionRecord record;
  record.input = input;
  record.output = outcome.output;
  record.log = outcome.log;
  record.standard_error = outcome.standard_error;
  record.status = outcome.status;
  record.syntax.define_name = outcome.define_name;
  if (options.comment != nullptr) record.syntax.comment = std::string_view(options.comment);
  const CheckResult checked = check_conversion(record);
  if (checked.verdict != Verdict::complete && checked.verdict != Verdict::stopped) report_failure(checked, outcome);
  return 0;
}

}  // extern "C"
