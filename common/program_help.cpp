// `--help` and `--version` of every program.
#include "program_help.h"

#include <cstdio>
#include <cstring>

#include "messages.h"

namespace {

// Holds the usage line alone; print_help adds the option lines from PIPELINE_HELP_LINES.
constexpr const char* CONVERTER_USAGE =
    "usage: portunc [-d defname] [-c commentfile] [-f] [-m] insrcname outsrcname logname\n";

constexpr const char* TREE_USAGE =
    "usage: portun-tree [-d defname] [-c commentfile] [-h histfile] [-k nkfabspath] [-f] [-m] [-z]\n"
    "                   [--rules NAME|FILE]... [--no-standard]\n"
    "                   [-j N] [--include GLOB]... [--exclude GLOB]... [--force]\n"
    "                   [--compile-check[=COMMAND]] [--compile-commands FILE] SRCDIR OUTDIR\n";

constexpr const char* REPORT_USAGE =
    "usage: portun-report [-o DIR] [--root OUTDIR] LOG... (or @FILE: one LOG a line; -: standard input)\n";

// print_help writes this after REPORT_USAGE; program_usage returns the usage line without it.
constexpr const char* REPORT_HELP =
    "Reads PORTUN logs and writes report.json, report.sarif and report.html.\n"
    "  -o DIR          folder for the three files (default: the current folder)\n"
    "  --root OUTDIR   the converted tree's root: paths are given relative to it\n"
    "                  and to the source tree it was converted from\n"
    "  --source-root SRCDIR  that source tree (without it, it is guessed from the\n"
    "                  names the logs give)\n"
    "  --compile-results FILE  a tree's Win32 compile results, as portun-tree\n"
    "                  writes them\n"
    "  @FILE           the names of further logs, one a line\n"
    "  -               a log read from standard input\n"
    "Exit status: 0 written; 1 written, but a log could not be read; 2 a file\n"
    "could not be written; 3 command line refused.\n";

constexpr const char* RULES_USAGE =
    "usage: portun-rules check FILE...\n"
    "       portun-rules dump [--no-standard] [RULES...] [-o FILE]\n"
    "       portun-rules source [--no-standard] RULES... -o FILE.c [--exports FILE.def]\n"
    "       portun-rules build [--no-standard] RULES... -o PATH\n";

// One piece of help text and which of the two pipeline programs prints it. A piece with both flags
// set is shared, so a change to it shows in both helps.
struct HelpLine {
  const char* text;
  bool driver;
  bool converter;
};

// Printed from top to bottom, so the order here is the order on the screen. The first two entries
// are the summaries, one for each program. logname also has two entries, because the driver starts
// the log afresh while the converter appends to it. Each text brings its own newline, as fputs
// adds none.
constexpr HelpLine PIPELINE_HELP_LINES[] = {
    {"Converts a C source file for Win32 in six steps; the converted file keeps the UNIX text.\n", true, false},
    {"Converts a C source file for Win32; the converted file keeps the UNIX text.\n", false, true},
    {"  --rules NAME|FILE  rules merged in order over the standard ones instead of a user\n"
     "                  library (repeatable; NAME is standard or recommended); before all else\n", true, true},
    {"  --no-standard   with --rules: start from no rules instead of the standard ones\n", true, true},
    {"  --own-names FILE  names the program defines (NAME<TAB>PATH:LINE a line), which no\n"
     "                  rule converts or marks; unless the rules are exactly standard\n", true, true},
    {"  -d defname      the define name that guards the UNIX text (default WIN32)\n", true, true},
    {"  -c commentfile  a file whose text is put before every converted place\n", true, true},
    {"  -h histfile     a file whose lines step 1 puts at the head of the source\n", true, false},
    {"  -k nkfabspath   the character-code conversion command of step 1 (default nkf32)\n", true, false},
    {"  -f              convert open, read, write and close\n", true, true},
    {"  -m              convert malloc and free\n", true, true},
    {"  -z              add the staff credits to the log header\n", true, false},
    {"  insrcname       the C source file to convert\n", true, true},
    {"  outsrcname      the converted file to write\n", true, true},
    {"  logname         the conversion log, started afresh\n", true, false},
    {"  logname         the conversion log, appended to\n", false, true},
    {"  --help          show this text; --version: show the version\n", true, true},
};

// The switch names its cases without a default, so a compiler can warn when a new Program value is
// left out. The return after it serves a value outside the enum.
const char* program_name(Program program) {
  switch (program) {
    case Program::driver: return "portun";
    case Program::converter: return "portunc";
    case Program::tree: return "portun-tree";
    case Program::report: return "portun-report";
    case Program::rules: return "portun-rules";
  }
  return "portun";
}

}  // namespace

// PORTUN_VERSION is a macro that must be defined as a string; both forms of the version line take
// it from here.
const char* product_version() { return PORTUN_VERSION; }

// The returned text is not to be freed. A new program needs a case here as well as in
// program_name, or its usage comes out empty.
const char* program_usage(Program program) {
  switch (program) {
    // The driver's usage is an entry of the message table, so its wording is changed there and not
    // among the constants above. print_help writes it with fputs, which would leave any per cent
    // sign as it stands.
    case Program::driver: return message_format(MessageId::USAGE);
    case Program::converter: return CONVERTER_USAGE;
    case Program::tree: return TREE_USAGE;
    case Program::report: return REPORT_USAGE;
    case Program::rules: return RULES_USAGE;
  }
  return "";
}

// Writes the usage first, then the details: REPORT_HELP for the report program, the flagged lines
// for the driver and the converter. For the tree and rules programs neither applies, so their help
// is the usage alone.
void print_help(Program program) {
  std::fputs(program_usage(program), stdout);
  if (program == Program::report) std::fputs(REPORT_HELP, stdout);
  for (const HelpLine& line : PIPELINE_HELP_LINES)
    if ((program == Program::driver && line.driver) || (program == Program::converter && line.converter))
      std::fputs(line.text, stdout);
  std::fflush(stdout);
}

// The driver and the converter give "PORTUN Version " and the version, the others their own name
// and the version, as in "portun-tree " followed by it.
void print_version(Program program) {
  // The pipeline's two keep the line their logs begin with.
  if (program == Program::driver || program == Program::converter)
    std::printf("PORTUN Version %s\n", product_version());
  else
    std::printf("%s %s\n", program_name(program), product_version());
  std::fflush(stdout);
}

// Returns true once the text has been printed, and false when the command line is left for the
// caller to read.
bool answer_help_or_version(Program program, int argc, const char* const* argv) {
  // The option counts only as the sole argument: "portunc --help" is answered, while "portunc
  // --help a.c" has an argc of 3 and returns false. The test also makes sure that argv[1] exists
  // before it is compared.
  if (argc != 2) return false;
  if (std::strcmp(argv[1], "--version") == 0)
    print_version(program);
  else if (std::strcmp(argv[1], "--help") == 0)
    print_help(program);
  else
    return false;
  return true;
}
