// What the Win32 compile check of a tree found, as portun-tree hands it to
// the report (--compile-results FILE):
//
//   portun-report compile 1
//   file compiles|errors|missing-header L:PATH [unconverted] each compiled file;
//                                          unconverted: its pipeline failed,
//                                          the source was compiled
//   error|warning LINE marked|unmarked L:PATH MESSAGE        each message
//
// Paths are relative to OUTDIR, or as the compiler named a file outside it.
// A message an included header gives every file that includes it counts once,
// for the header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace report {

enum class CompileOutcome { compiles, errors, missing_header };

struct CompileMessage {
  bool error = true;
  std::int64_t line = 0;
  bool marked = false;
  std::string path;
  std::string message;
};

struct CompiledFile {
  std::string path;
  CompileOutcome outcome = CompileOutcome::compiles;
  bool unconverted = false;
  std::int64_t errors = 0;
  std::int64_t unmarked = 0;
  std::int64_t warnings = 0;
  std::vector<CompileMessage> first_errors;  // up to FIRST_ERRORS, in order
};

// How the page and report.json sort a file: the chart's bars.
// A compiled file whose errors all lie in headers it reads is "errors in
// headers"; the headers count on their own.
enum class CompileBucket { compiles, marked_errors, unmarked_errors, header_errors, missing_header };
inline constexpr const char* COMPILE_BUCKET_NAMES[] = {"compiles", "errors, all marked", "unmarked errors",
                                                      "errors in headers", "stopped by a missing header"};
inline constexpr std::size_t COMPILE_BUCKET_COUNT = 5;
CompileBucket bucket_of(const CompiledFile& file);

struct CompileResults {
  bool present = false;
  // The compiled files, then the headers with messages, each sorted by path.
  std::vector<CompiledFile> files;
  std::vector<CompileMessage> unmarked_errors;  // each once, by path and line
  std::int64_t per_bucket[COMPILE_BUCKET_COUNT] = {};
};

inline constexpr std::size_t FIRST_ERRORS = 5;

// The record's text from the compiled files and all their messages, as
// the tree's status files hold them.
struct CompiledEntry {
  std::string path;
  CompileOutcome outcome;
  bool unconverted;
};
std::string format_compile_record(const std::vector<CompiledEntry>& files, const std::vector<CompileMessage>& messages);
// False with `error` set for a file that cannot be read or is no record.
bool read_compile_results(const std::string& file, CompileResults& results, std::string& error);
bool parse_compile_record(const std::string& text, CompileResults& results);

// "compiles", "stopped by a missing header", "errors in headers" or
// "N errors, M unmarked"; after it ", unconverted" for a failed file.
std::string outcome_text(const CompiledFile& file);

}  // namespace report
