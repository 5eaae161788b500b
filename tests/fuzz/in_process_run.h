// Whole conversions run in this process, each along one way through the
// converter: the token loop alone, or with the fast paths, judged on this
// thread or on threads of their own. A fatal error unwinds instead of
// ending the process, and what it leaves is released as the process end
// would. The fuzz target and the check that the ways agree share it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class ConversionPath {
  token_loop,       // every statement through the token loop
  fast_paths,       // the fast paths on the scan's thread, nothing judged ahead
  judged_at_once,   // lines judged ahead on the scan's thread as it takes each block
  judged_threads,   // read and judged on threads, started at once even for a small input
};

inline constexpr ConversionPath ALL_PATHS[] = {ConversionPath::token_loop, ConversionPath::fast_paths,
                                               ConversionPath::judged_at_once, ConversionPath::judged_threads};

const char* path_name(ConversionPath path);

// The options of one run: -f, -m, and the comment file's text (none: no -c).
struct RunOptionsSet {
  bool convertio = false;
  bool convertmem = false;
  const char* comment = nullptr;
};

// The sets the round trip converts under: each comment text (none, lines,
// a line without its newline) with each of -f and -m.
std::vector<RunOptionsSet> round_trip_option_sets();
std::string option_set_label(const RunOptionsSet& options);

struct RunOutcome {
  int status = 0;
  std::string output;
  std::string log;
  std::string standard_error;
  std::string define_name;  // -d, a name the input does not hold
  std::vector<std::string> arguments;  // the command line, for reports
};

// Once per process, before the first run.
void prepare_in_process_runs();

// Converts `input` under `options` along `path`. With `blind_to`, the fast
// paths take that name for one without rules: a fault on purpose, which
// the ways must then disagree about.
RunOutcome convert_in_process(std::string_view input, const RunOptionsSet& options, ConversionPath path,
                              const char* blind_to = nullptr);
