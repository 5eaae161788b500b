// The six steps of the pipeline as the log names them: the driver writes
// these names, the report reads them back.
#pragma once

#include <cstddef>
#include <string_view>

struct PipelineStepName {
  const char* title;         // in the start and end records
  const char* program_name;  // in the error record; also the script's file name
};

inline constexpr PipelineStepName PIPELINE_STEP_NAMES[] = {
    {"Convert char. code & Add history comments", "kvrppadh.pl"},
    {"Check define-value", "kvrppcdn.pl"},
    {"Convert functions", "portunc"},
    {"Check Column length(Over 72)", "kvrppccn.pl"},
    {"Check errno", "kvrppfen.pl"},
    {"Check Byte-order problem", "kvrppfle.pl"},
};
inline constexpr std::size_t PIPELINE_STEP_COUNT = sizeof PIPELINE_STEP_NAMES / sizeof PIPELINE_STEP_NAMES[0];

// The step's number (1 to 6) for a title or a program name; 0 for neither.
inline int pipeline_step_number(std::string_view title_or_program) {
  for (std::size_t i = 0; i < PIPELINE_STEP_COUNT; ++i)
    if (title_or_program == PIPELINE_STEP_NAMES[i].title || title_or_program == PIPELINE_STEP_NAMES[i].program_name)
      return static_cast<int>(i) + 1;
  return 0;
}
