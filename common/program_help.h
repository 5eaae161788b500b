// Every program's usage, `--help` and `--version` texts, and the version.
#pragma once

// "1.1": the version the log header and `--version` show.
const char* product_version();

enum class Program { driver, converter, tree, report, rules };

// The usage line or lines: the head of `--help`, and what a refused command
// line shows on standard error.
const char* program_usage(Program program);

// `--help` on standard output: the usage, then a line for each option and
// argument.
void print_help(Program program);

// `--version` on standard output: "PORTUN Version 1.1" for portun and
// portunc, "portun-tree 1.1" and the like for the others.
void print_version(Program program);

// When `--help` or `--version` is the only argument: prints its text and
// returns true. Otherwise returns false, nothing written.
bool answer_help_or_version(Program program, int argc, const char* const* argv);
