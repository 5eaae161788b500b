// report.sarif: SARIF 2.1.0, one result per hand-work place.
#pragma once

#include <string>
#include <vector>

#include "report_model.h"
#include "report_paths.h"
#include "compile_results.h"
#include "report_store.h"

namespace report {

// "warning" or "note" for a place, as the README documents.
const char* sarif_level(const Place& place);

// With `compile`, each unmarked compile error is a result of a rule of its own.
void write_report_sarif(ReportStore& store, const Roots& roots, const char* version, const Drain& drain,
                        const CompileResults* compile = nullptr);

}  // namespace report
