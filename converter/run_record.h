// The record of one run of the converter, handed to every module that reads
// or changes the run's state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "run_options.h"

class ReadAheadJudges;
struct HeaderNeeds;
struct OwnNames;
struct RuleRegistry;
struct RunWrites;
struct ScanContext;

// On lines of its own: the scan writes it all the time, and threads that
// read or write bytes beside it would otherwise share its cache lines.
struct alignas(64) ConverterRun {
  RunOptions options;
  char* comment_text;          // whole comment file, NUL-terminated; null without -c
  std::size_t comment_length;  // bytes of comment_text before its terminator (NULs kept)
  std::FILE* input;
  std::FILE* output;
  std::FILE* log;
  // 64 bits: an input of more than 2^31 lines is a big file, not a broken one.
  std::int64_t input_lines;      // newline-terminated lines read
  std::int64_t output_lines;     // lines written to output
  std::int64_t converted_lines;  // of those, lines inside conditional blocks
  RuleRegistry* registry;
  // The Win32 headers the conversions need and the includes passed; null
  // unless the registry's rules carry clauses.
  HeaderNeeds* header_needs;
  // The names the program defines, which no rule converts or marks; null
  // unless --own-names applies to the run's rules.
  OwnNames* own_names;
  void* user_library;
  // Calls with argument templates whose arguments are being captured now.
  // Kept here so that the start of a run resets it with everything else.
  int capture_depth;
  // The output's and the log's buffers (run_output.h) and how much waits in them.
  char* output_stage;
  char* log_stage;
  std::size_t output_staged;
  std::size_t log_staged;
  RunWrites* writes;         // the threads that write both out, and what they were lent
  // Whether the output holds what the converter gives: opened, and no write
  // of it failed. A run for portun (-t) that ends otherwise removes it.
  bool output_given;
  ReadAheadJudges* judges;   // the input read and judged ahead
  // The main context while it holds plain statements back (statement.cpp),
  // for the output's end and a fatal error's flush, which have no context
  // to hand.
  ScanContext* holder;
  // Every statement through the token loop, none through the plain passes,
  // which must give the same result: set by tests that compare the two.
  bool token_loop_only;
  // A judge's run that converts statements ahead of the scan, into buffers
  // of its own: a read past the bytes it was given, a write that does not
  // fit its buffers and a fatal error give up (give_up_ahead), and the
  // scan converts that statement itself.
  bool ahead;
};

// What a run ahead throws to give up, caught where the statement was
// started. `at_limit`: it reached the end of its bytes or its buffers,
// where the statements after it would too.
struct GaveUpAhead {
  bool at_limit;
};
