// Prints the function renames of the standard tables, one "name<TAB>new name"
// a line: the benchmark's one-pass Perl baseline renames the same names.
#include <cstdio>

#include "conversion_rule.h"

int main() {
  for (const ConversionRule* rule = kvrtfcvt; rule->name != nullptr; ++rule) {
    if (rule->kind == FUNC_NAME_CONVERT) std::printf("%s\t%s\n", rule->name, rule->replacement);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
