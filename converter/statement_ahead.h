// Statements with a conversion, converted ahead on a judge's thread by the
// token loop itself.
#pragma once

#include <cstddef>

#include "statements_ahead.h"

// A StatementConverter: scans and flushes the statement at `start` of
// `text` as the scan would from a line start, in the run ahead of `ahead`,
// and adds it, with the block it wrote or none. `text` is only read.
std::size_t convert_statement_ahead(StatementsAhead& ahead, const char* text, std::size_t start, std::size_t read_end,
                                    std::size_t origin);
