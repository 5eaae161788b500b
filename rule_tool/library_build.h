// Compiling a user table library with the C compiler.
#pragma once

#include <string>

// Compiles `source` (and, for a Windows library, the export list `exports`) with the
// compiler named by CC, else "cc", into `output`. The library is made under a
// temporary name beside `output` and renamed to it only when complete, so a
// failure leaves `output` as it was. A name ending in ".dll" makes a Windows
// library. False, after one message on standard error, on failure.
bool build_library(const std::string& source, const std::string& exports, const std::string& output);
