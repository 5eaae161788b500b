// The converter's promise, checked on one run: the run ends complete or with
// one clear message, and the UNIX text of the input survives byte for byte.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "output_layout.h"

// Everything one run of the converter left behind.
struct ConversionRecord {
  std::string_view input;
  std::string_view output;
  std::string_view log;  // the run's own log lines (the log started empty)
  std::string_view standard_error;
  std::optional<std::string_view> standard_output;  // checked when given: must be empty
  int status = 0;
  BlockSyntax syntax;
};

enum class Verdict {
  complete,  // status 0, every check holds
  stopped,   // status 1 with one message, the statements before it intact
  bad_end,   // any other status, or status 1 without exactly one message
  mismatch,  // the output, the log or the statistics break the promise
};

struct CheckResult {
  Verdict verdict = Verdict::mismatch;
  std::string problem;     // empty unless bad_end or mismatch
  std::string message_id;  // "KVR3003E" and the like, for stopped runs
  std::size_t blocks = 0;  // conditional blocks in the output
};

CheckResult check_conversion(const ConversionRecord& record);

const char* verdict_name(Verdict verdict);
