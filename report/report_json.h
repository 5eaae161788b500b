// report.json: every file's run, conversions and step findings, and the totals.
#pragma once

#include <string>
#include <vector>

#include "report_model.h"
#include "report_paths.h"
#include "compile_results.h"
#include "report_store.h"

namespace report {

// With `compile`, the Win32 compile check's results too.
void write_report_json(ReportStore& store, const Roots& roots, const Drain& drain,
                       const CompileResults* compile = nullptr);

}  // namespace report
