// The last edge: portun-report over the log of every converted file.
#pragma once

// Runs portun-report, found beside this program, with the manifest in the
// current folder; without it, does nothing. Touches the edge's stamp when the
// report was made or skipped; returns portun-report's status otherwise.
int run_report_job();
