// The command line shared by portun and portunc: one record, one parser.
#pragma once

struct RunOptions {
  const char* defname;      // -d, "WIN32" unless given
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
};

// Fills `options` from argv (argv[0] is the program name and is never read).
// Returns 1 when exactly three distinct positional arguments were given, no
// option was malformed and no file name (the three, -c, -h, -k, -t) holds
// a newline or carriage return, else 0. Prints nothing; the texts point into argv.
int parse_run_options(RunOptions& options, int argc, const char* const* argv);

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
