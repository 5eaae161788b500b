// portun-report: the report of one or many PORTUN runs, from their logs.
#include "report_run.h"

int main(int argc, char** argv) { return run_report(argc, argv); }
