// An include directive alone on its line, recognised from its bytes: the
// part of the include fast path that needs no scan.
#pragma once

#include <cstddef>

struct ConversionRule;
struct RuleRegistry;

// An include line from its start on: where its header name opens and
// closes, and where its newline stands.
struct IncludeLine {
  std::size_t open;
  std::size_t close;
  std::size_t newline;
};

// Whether the line at `line` of `text` is an include directive alone with
// its header name (blanks around, no comment, no splice) whose newline lies
// before `line_end`; the bytes after `line_end` are marks or input.
bool read_include_line(const char* text, std::size_t line, std::size_t line_end, IncludeLine& found);

// The rule that convert_include finds for the name of such a line, or null.
const ConversionRule* include_rule(const RuleRegistry& registry, const char* text, const IncludeLine& found);
