// What a compiler said about one file, read from its output in gcc's form
// (`file:line:col: error: text`) or cl's (`file(line): error C2065: text`),
// and the places of a converted file that carry a hand-work mark.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct Diagnostic {
  bool error = true;  // else a warning
  std::string path;   // as the compiler named it
  unsigned long line = 0;
  std::string message;
  bool marked = false;
};

struct CompilerOutput {
  std::vector<Diagnostic> diagnostics;
  // An include the compiler could not find, or that the baseline hides:
  // the file stopped there.
  bool missing_header = false;
};

CompilerOutput read_compiler_output(const std::string& text);

// The files a gcc dependency file (-MD -MF) lists after its target.
std::vector<std::string> read_dependency_file(const std::string& text);

// The line ranges (first, last; from 1) that the converter marked in its
// output: a whole `#ifndef DEFNAME ... #endif` block that holds a mark, and a
// mark standing alone with the line after it.
std::vector<std::pair<unsigned long, unsigned long>> marked_ranges(const std::string& text,
                                                                   const std::string& define_name);

bool is_marked(const std::vector<std::pair<unsigned long, unsigned long>>& ranges, unsigned long line);
