// Reads one PORTUN log, as the driver, the converter and the step scripts
// write it, into a FileReport. Never fails: a log cut short or of another
// shape gives what could be read and a status that says so.
#pragma once

#include <string>
#include <string_view>

#include "report_model.h"

namespace report {

// `text` is the whole log; lines may end with LF or CR LF.
FileReport parse_log(std::string_view text, const std::string& log_path);

// Reads the file and parses it; a file that cannot be read gives status
// unreadable and the reason in `failure_message`.
FileReport read_log(const std::string& log_path);

// Whether `line` (no newline) matches the printf-like `format` (its own
// newline ignored): %s matches any text, %d (with a width or a length, as
// PRId64 gives) a decimal number after blanks, %% a per cent sign. The
// matched texts go to `fields`.
bool match_format(std::string_view line, std::string_view format, std::vector<std::string_view>& fields);

}  // namespace report
