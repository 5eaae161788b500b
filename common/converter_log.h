// Reading back what the converter writes to a log: conversion lines, then
// the statistics or the message that ended the run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ConversionLine {
  std::int64_t output_line;   // the first output line of the statement's block
  std::string_view category;  // the 18-character category word
  std::string_view name;      // the identifier or header name as written in the input
};

struct RunStatistics {
  std::int64_t input_lines = 0;
  std::int64_t output_lines = 0;
  std::int64_t converted_lines = 0;
  std::int64_t percent = 0;
};

struct ConverterLog {
  std::vector<ConversionLine> conversions;
  bool has_statistics = false;
  RunStatistics statistics;
  std::vector<std::string_view> messages;  // "KVR" lines, newline included
};

// One conversion line (newline included) read back; false when `line` is not
// exactly one.
bool parse_conversion_line(std::string_view line, ConversionLine& conversion);

// The three statistics lines at `at` of `log`; fills `statistics` and returns
// true when they are exactly the converter's form.
bool parse_statistics(std::string_view log, std::size_t at, RunStatistics& statistics);

// Splits `log`, one converter run's lines ending with its statistics, into its parts. Returns an empty string, or the first line
// that fits none of them.
std::string parse_converter_log(std::string_view log, ConverterLog& parsed);

// The three statistics lines exactly as the converter writes them.
std::string format_statistics(const RunStatistics& statistics);

// Whether `line` (newline included) is one message "KVRnnnnX(tag) text\n"
// with severity X = `severity`.
bool is_message_line(std::string_view line, char severity);
