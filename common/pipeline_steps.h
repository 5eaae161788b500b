// The six steps of the pipeline as the log names them: the driver writes
// these names, the report reads them back.
#pragma once

#include <cstddef>
#include <string_view>

// The file a step reads: the user's input, the temporary copy step 1 makes
// of it (headed by the history comment), or the converted output.
enum class StepFile { input, temporary_copy, output };

struct PipelineStepName {
  const char* title;         // in the start and end records
  const char* program_name;  // in the error record; also the script's file name
  StepFile reads;
};

inline constexpr PipelineStepName PIPELINE_STEP_NAMES[] = {
    {"Convert char. code & Add history comments", "kvrppadh.pl", StepFile::input},
    {"Check define-value", "kvrppcdn.pl", StepFile::temporary_copy},
    {"Convert functions", "portunc", StepFile::temporary_copy},
    {"Check Column length(Over 72)", "kvrppccn.pl", StepFile::temporary_copy},
    {"Check errno", "kvrppfen.pl", StepFile::output},
    {"Check Byte-order problem", "kvrppfle.pl", StepFile::output},
};
inline constexpr std::size_t PIPELINE_STEP_COUNT = sizeof PIPELINE_STEP_NAMES / sizeof PIPELINE_STEP_NAMES[0];

// The step's number (1 to 6) for a title or a program name; 0 for neither.
inline int pipeline_step_number(std::string_view title_or_program) {
  for (std::size_t i = 0; i < PIPELINE_STEP_COUNT; ++i)
    if (title_or_program == PIPELINE_STEP_NAMES[i].title || title_or_program == PIPELINE_STEP_NAMES[i].program_name)
      return static_cast<int>(i) + 1;
  return 0;
}

// What step `number` (1 to 6) reads; none for any other number.
inline const PipelineStepName* pipeline_step(int number) {
  return number >= 1 && number <= static_cast<int>(PIPELINE_STEP_COUNT) ? &PIPELINE_STEP_NAMES[number - 1] : nullptr;
}
