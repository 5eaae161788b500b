// `--help` and `--version` of both programs.
#include "program_help.h"

#include <cstdio>
#include <cstring>

#include "messages.h"

namespace {

// Only the converter's usage line is kept here; the driver's comes from the message table through
// message_format.
constexpr const char* CONVERTER_USAGE =
    "usage: portunc [-d defname] [-c commentfile] [-f] [-m] insrcname outsrcname logname\n";

struct HelpLine {
  const char* text;
  bool driver;
  bool converter;
};

// Printed from top to bottom, so the order here is the order on screen. Where the programs differ,
// a text stands twice with opposite flags: the driver starts logname afresh, the converter appends
// to it. The shared parser accepts -h, -k and -z whichever program calls it; the converter's help
// just leaves them out.
constexpr HelpLine HELP_LINES[] = {
    {"Converts a C source file for Win32 in six steps; the converted file keeps the UNIX text.\n", true, false},
    {"Converts a C source file for Win32; the converted file keeps the UNIX text.\n", false, true},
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

}  // namespace

const char* product_version() { return PORTUN_VERSION; }

// argc counts the program name, so 2 means a single argument, and argv[1] is not read otherwise.
// The match is exact: --HELP, or --help followed by a file name, returns false and is left to the
// caller.
bool answer_help_or_version(Program program, int argc, const char* const* argv) {
  if (argc != 2) return false;
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("PORTUN Version %s\n", product_version());
  } else if (std::strcmp(argv[1], "--help") == 0) {
    std::fputs(program == Program::driver ? message_format(MessageId::USAGE) : CONVERTER_USAGE, stdout);
    for (const HelpLine& line : HELP_LINES)
      if (program == Program::driver ? line.driver : line.converter) std::fputs(line.text, stdout);
  } else {
    return false;
  }
  std::fflush(stdout);
  return true;
}
