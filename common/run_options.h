// The command line shared by portun and portunc: one record, one parser.
#pragma once

#include <string>
#include <vector>

struct RunOptions {
  const char* defname;      // -d, "WIN32" unless given (null in portun-tree: portun's default)
  const char* commentfile;  // -c
  const char* histfile;     // -h
  const char* insrcname;    // first positional argument
  const char* outsrcname;   // second positional argument
  const char* logname;      // third positional argument
  int convertio;            // -f
  int convertmem;           // -m
  int showstaff;            // -z
  const char* nkfabspath;   // -k
  // -t, the converter's alone: the file it writes instead of outsrcname,
  // which portun made in the run's folder and puts in place afterwards.
  // Messages keep naming outsrcname.
  const char* tempoutname;
  // The long options, which come before all the others: --rules NAME|FILE
  // (or --rules=NAME|FILE) in the order given, and --no-standard. Neither
  // given: the standard tables, and a user library beside the converter.
  std::vector<const char*> rules;
  bool no_standard;
  // --own-names FILE (or --own-names=FILE), also a long option: the names
  // the program defines (own_names.h), which no rule converts or marks.
  const char* own_names;
};

// Whether the run's tables are chosen with the long options.
inline bool rules_chosen(const RunOptions& options) { return !options.rules.empty() || options.no_standard; }

// Fills `options` from argv (argv[0] is the program name and is never read).
// The long options are taken off first, up to the first other argument;
// the rest is read by the short options' rules, where a long option is
// refused like any unknown one. Returns 1 when exactly three distinct
// positional arguments were given, no option was malformed and no file name
// (the three, -c, -h, -k, -t, the rules, the own names) holds a newline or carriage return,
// else 0. Prints nothing; the texts point into argv.
int parse_run_options(RunOptions& options, int argc, const char* const* argv);

enum class LongOption { not_one, taken, value_missing };

// Takes argv[i] into `options` when it is a long option (for --rules NAME
// and --own-names FILE also the value, moving `i` onto it). An empty value
// is missing; so is a second --own-names.
// portun-tree takes them anywhere through this.
LongOption take_long_option(RunOptions& options, int& i, int argc, const char* const* argv);

enum class PipelineOption { not_one, taken, value_missing };

// Takes argv[i] into `options` when it is one of the pipeline's options
// (-d -c -h -k -f -m -z, either case), and for -d -c -h -k the value after
// it, moving `i` onto that value. portun-tree reads portun's options through
// this, so the two accept the same letters and keep the same fields.
PipelineOption take_pipeline_option(RunOptions& options, int& i, int argc, const char* const* argv);

enum class CommandLineOf { portun, portunc };

// The options of `options` that `program` reads, each option and each value
// one element: the long options first (--no-standard, then each --rules and
// its value in order), then in the order -d -c -h -k -f -m -z -t (-h -k -z
// are portun's alone, -t portunc's); -d only when defname is set;
// --own-names and its file after the rules. Then the
// three file names, when insrcname is set.
std::vector<std::string> format_run_options(const RunOptions& options, CommandLineOf program);

// False when two of the three positional names denote one file under
// different spellings (prog.c and ./prog.c; sub/../o.c and o.c before either
// exists): writing the output or the log would then destroy the input, or
// the log be written into the output. The parser compares names only as text.
// False too when the comment file is the output or the log, by name or as a
// file: the run would write over what it reads at every block.
bool names_distinct_files(const RunOptions& options);

// The same for the history file, which only the driver hands on (to step 1).
bool history_file_distinct(const RunOptions& options);
// Whether `name` is a C identifier, as a define name must be for
// "#ifndef name" to guard the UNIX text.
bool is_define_name(const char* name);
