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
#include "tokenizer.h"

// A temporary stream holding `text`, positioned at its start.
inline std::FILE* stream_with(std::string_view text) {
  std::FILE* stream = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), stream);
  std::rewind(stream);
  return stream;
}

inline std::string contents_of(std::FILE* stream) {
  // The converter's own buffers first.
  if (stream == g_run.output) flush_output();
  if (stream == g_run.log) flush_log();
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
  g_run = ConverterRun{};
  g_run.options.defname = "WIN32";
  g_run.options.convertio = convertio ? 1 : 0;
  g_run.options.convertmem = convertmem ? 1 : 0;
  g_run.options.insrcname = "in.c";
  g_run.input = stream_with(input);
  g_run.output = std::tmpfile();
  g_run.log = std::tmpfile();
  build_registry(g_run);
  g_read_ahead_judges.start(ReadAheadJudges::Mode::off, g_run.input, *g_run.registry, judge_lines);
}

inline void end_test_run() {
  for (std::FILE* stream : {g_run.input, g_run.output, g_run.log})
    if (stream != nullptr) std::fclose(stream);
  release_registry(g_run);
  g_run = ConverterRun{};
}

struct Conversion {
  std::string output;
  std::string log;
};

// Runs the whole conversion of `input` in this process.
inline Conversion convert_text(std::string_view input, bool convertio = false, bool convertmem = false) {
  start_test_run(input, convertio, convertmem);
  run_conversion();
  Conversion result{contents_of(g_run.output), contents_of(g_run.log)};
  end_test_run();
  return result;
}
