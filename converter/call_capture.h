// One recognised call: what the replacement builders read and fill.
#pragma once

#include <cstddef>

struct ConverterRun;

// One argument's text as the builders use it; the text belongs to the
// argument's context.
struct ArgumentSpan {
  ArgumentSpan* next;
  const char* begin;
  const char* end;
};

// Lives within one conversion; the input it points into stays in place
// until the replacement has been appended.
struct CallCapture {
  const char* replacement;         // NUL-terminated; null: the name stays as written
  char* owned;                     // the block replacement points into when built, or null
  std::size_t replacement_length;  // bytes before the terminator (arguments may hold NULs)
  const char* name_end;            // just past the identifier
  const char* open_paren;          // the call's "(" (rules that take in their arguments)
  const char* call_end;            // just past the call's ")" (the same rules)
  ArgumentSpan* arguments;         // first argument first
  const ConverterRun* run;         // whose input holds the call: for the builders' messages
};
