// Test helpers: the run's streams as temporary files.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "converter_run.h"
#include "read_ahead_judges.h"
#include "platform.h"
#include "rule_registry.h"
#include "run_output.h"
#include "fast_simple_lines.h"
#include "statement_ahead.h"
#include "tokenizer.h"

// The run the tests convert with, and the threads it works with.
inline ConverterRun& test_run() {
  static ConverterRun run;
  return run;
}
inline ConverterWorkers& test_workers() {
  static ConverterWorkers workers;
  return workers;
}

// A context of the test run, as run_conversion makes one.
inline ScanContext test_context() {
  ScanContext context{};
  context.run = &test_run();
  return context;
}

// A temporary stream holding `text`, positioned at its start.
inline std::FILE* stream_with(std::string_view text) {
  std::FILE* stream = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), stream);
  std::rewind(stream);
  return stream;
}

inline std::string contents_of(std::FILE* stream) {
  // The converter's own buffers first.
  if (stream == test_run().output) flush_output(test_run());
  if (stream == test_run().log) flush_log(test_run());
  std::fflush(stream);
  std::rewind(stream);
  std::string text;
  char block[4096];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, stream)) != 0) text.append(block, got);
  return text;
}

// `text` as the reader hands it on: where lines end with CR LF, without the CRs.
inline std::string as_read(std::string text) {
  text.resize(platform::fold_line_ends(text.data(), text.size()));
  return text;
}

// A fresh run with the standard rules, reading `input`, writing to
// temporary output and log streams.
inline void start_test_run(std::string_view input, bool convertio = false, bool convertmem = false) {
  ConverterRun& run = test_run();
  run = ConverterRun{};
  run.options.defname = "WIN32";
  run.options.convertio = convertio ? 1 : 0;
  run.options.convertmem = convertmem ? 1 : 0;
  run.options.insrcname = "in.c";
  run.input = stream_with(input);
  run.output = std::tmpfile();
  run.log = std::tmpfile();
  start_log_writes(run, test_workers().writes);
  start_output_writes(run);
  build_registry(run);
  run.judges = &test_workers().judges;
  run.judges->start(ReadAheadJudges::Mode::off, run, judge_lines, convert_statement_ahead);
}

inline void end_test_run() {
  ConverterRun& run = test_run();
  run.judges->finish();
  finish_output_writes(run);
  finish_log_writes(run);
  for (std::FILE* stream : {run.input, run.output, run.log})
    if (stream != nullptr) std::fclose(stream);
  release_registry(run);
  run = ConverterRun{};
}

struct Conversion {
  std::string output;
  std::string log;
};

// Runs the whole conversion of `input` in this process.
inline Conversion convert_text(std::string_view input, bool convertio = false, bool convertmem = false) {
  start_test_run(input, convertio, convertmem);
  run_conversion(test_run());
  Conversion result{contents_of(test_run().output), contents_of(test_run().log)};
  end_test_run();
  return result;
}
