// portun-report's command line and run: read the logs, write the three files.
#pragma once

// Exit status: 0 when the report was written; 1 when it was written but a
// log could not be read; 2 when a file of the report could not be written
// or memory ran out; 3 for a refused command line.
int run_report(int argc, const char* const* argv);
