// Test helpers: the run's streams as temporary files.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "converter_run.h"
#include "tokenizer.h"

// A temporary stream holding `text`, positioned at its start.
inline std::FILE* stream_with(std::string_view text) {
  std::FILE* stream = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), stream);
  std::rewind(stream);
  return stream;
}

inline std::string contents_of(std::FILE* stream) {
  std::fflush(stream);
  std::rewind(stream);
  std::string text;
  char block[4096];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, stream)) != 0) text.append(block, got);
  return text;
}

// A fresh run reading `input`, writing to temporary output and log streams.
inline void start_test_run(std::string_view input) {
  g_run = ConverterRun{};
  g_run.options.defname = "WIN32";
  g_run.options.insrcname = "in.c";
  g_run.input = stream_with(input);
  g_run.output = std::tmpfile();
  g_run.log = std::tmpfile();
  g_include_detection = {false, true};
}

inline void end_test_run() {
  for (std::FILE* stream : {g_run.input, g_run.output, g_run.log})
    if (stream != nullptr) std::fclose(stream);
  g_run = ConverterRun{};
}
