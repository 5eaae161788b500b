// The answers to `--help` and `--version`, which a program takes as its
// only argument in place of a command line.
#pragma once

// "1.1": the version the log header and `--version` show.
const char* product_version();

enum class Program { driver, converter };

// When `--help` or `--version` is the only argument: writes the program's
// usage line and a line for each option and argument, or the version line
// "PORTUN Version 1.1", to standard output and returns true. Otherwise
// returns false, nothing written.
bool answer_help_or_version(Program program, int argc, const char* const* argv);
