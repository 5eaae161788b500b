// report.html: one self-contained page, no script and nothing fetched.
#pragma once

#include <string>
#include <vector>

#include "report_model.h"
#include "report_paths.h"
#include "compile_results.h"
#include "report_store.h"

namespace report {

// Width in pixels of the longest bar; each bar is count x this / the largest
// count, rounded down.
inline constexpr std::int64_t BAR_WIDTH = 400;
std::int64_t bar_width(std::int64_t count, std::int64_t largest);

// With `compile`, the Win32 compile check's results too.
void write_report_html(ReportStore& store, const Roots& roots, const Drain& drain,
                       const CompileResults* compile = nullptr);

}  // namespace report
