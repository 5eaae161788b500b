// report.json: every file's run, conversions and step findings, and the totals.
#pragma once

#include <string>
#include <vector>

#include "report_model.h"
#include "report_paths.h"
#include "report_store.h"

namespace report {

void write_report_json(ReportStore& store, const Roots& roots, const Drain& drain);

}  // namespace report
