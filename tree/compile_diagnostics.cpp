/*
 * Turns the text a compile leaves behind into data: compiler messages become Diagnostic records, a
 * dependency file becomes a list of names, and a converted source becomes line ranges that carry a
 * mark. A message line is read in two steps, first its place and then its level and text, and a
 * line that fails either step in both compilers' forms is dropped. The ranges from marked_ranges
 * are what is_marked searches for a diagnostic's line. Nothing is kept between calls.
 */
#include "compile_diagnostics.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace {

bool all_digits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string trimmed(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

// "error: " or "warning: " (gcc; "fatal error: " is an error), or cl's
// "error C1234: " and "warning C4013: ", at the start of `rest`.
bool take_level(const std::string& rest, bool& error, bool& fatal, std::string& code, std::string& message) {
  std::string head = rest;
  fatal = head.starts_with("fatal error");
  // Cuts the six characters of "fatal ", so that the loop below needs to know just the two plain
  // levels.
  if (fatal) head = head.substr(6);
  for (const char* level : {"error", "warning"}) {
    const std::string name(level);
    if (!head.starts_with(name)) continue;
    std::size_t pos = name.size();
    code.clear();
    // A blank after the level means that a code must follow: "error C2065: x" gives the code
    // "C2065", while "error: x" goes straight to the colon and leaves the code empty.
    if (pos < head.size() && head[pos] == ' ') {
      const std::size_t colon = head.find(':', pos + 1);
      if (colon == std::string::npos) return false;
      code = head.substr(pos + 1, colon - pos - 1);
      // cl's code: a letter and digits.
      if (code.size() < 2 || !std::isalpha(static_cast<unsigned char>(code[0])) || !all_digits(code.substr(1)))
        return false;
      pos = colon;
    }
    if (pos >= head.size() || head[pos] != ':') return false;
    error = name == "error";
    message = trimmed(head.substr(pos + 1));
    return true;
  }
  return false;
}

// Knows a missing header by cl's code, by gcc's text, or by the #error text that
// win32_stub_headers writes into its stubs; that wording must stay the same in both places.
bool names_missing_header(const std::string& code, const std::string& message) {
  return code == "C1083" || message.find("No such file or directory") != std::string::npos ||
         message.find("is not a Win32 header") != std::string::npos;
}

// "path:line:col: " or "path:line: ", the path possibly holding a drive's colon.
bool take_gcc_place(const std::string& line, Diagnostic& d, std::string& rest) {
  for (std::size_t colon = line.find(':'); colon != std::string::npos; colon = line.find(':', colon + 1)) {
    std::size_t end = colon + 1;
    while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
    if (end == colon + 1 || end >= line.size() || line[end] != ':' || colon == 0) continue;
    d.path = line.substr(0, colon);
    d.line = std::strtoul(line.c_str() + colon + 1, nullptr, 10);
    std::size_t after = end + 1;
    std::size_t col_end = after;
    while (col_end < line.size() && std::isdigit(static_cast<unsigned char>(line[col_end]))) ++col_end;
    // The column is optional: it is skipped when digits and a colon follow, otherwise the text
    // starts right after the line number's colon.
    if (col_end > after && col_end < line.size() && line[col_end] == ':') after = col_end + 1;
    rest = trimmed(line.substr(after));
    return true;
  }
  return false;
}

// "path(line): " or "path(line,col): ".
bool take_cl_place(const std::string& line, Diagnostic& d, std::string& rest) {
  const std::size_t close = line.find("): ");
  if (close == std::string::npos) return false;
  const std::size_t open = line.rfind('(', close);
  if (open == std::string::npos || open == 0) return false;
  const std::string inside = line.substr(open + 1, close - open - 1);
  const std::string number = inside.substr(0, inside.find(','));
  if (!all_digits(number)) return false;
  d.path = line.substr(0, open);
  d.line = std::strtoul(number.c_str(), nullptr, 10);
  rest = trimmed(line.substr(close + 2));
  return true;
}

}  // namespace

CompilerOutput read_compiler_output(const std::string& text) {
  CompilerOutput out;
  std::istringstream in(text);
  // gcc's "In file included from a.h:3," then "from b.c:2:": the first names
  // the include that the next message's header stands behind.
  Diagnostic includer;
  bool in_chain = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string bare = trimmed(line);
    if (bare.starts_with("In file included from ") || (in_chain && bare.starts_with("from "))) {
      std::string place = bare.substr(bare.find("from ") + 5);
      if (!place.empty() && (place.back() == ',' || place.back() == ':')) place.pop_back();
      std::string unused;
      // Only the chain's first place is kept. Its closing comma or colon was cut above, and the ":
      // " added here restores the form take_gcc_place looks for: "a.h:3," becomes "a.h:3: ".
      if (!in_chain) take_gcc_place(place + ": ", includer, unused);
      in_chain = true;
      continue;
    }
    const bool after_chain = in_chain;
    // A chain belongs to the one line that follows it, so it is forgotten here whether or not that
    // line proves to be a message.
    in_chain = false;
    Diagnostic d;
    // A first reading that fails halfway may leave a path or a code behind; a second one that
    // succeeds overwrites them, and otherwise the record is dropped.
    std::string rest;
    bool fatal = false;
    std::string code;
    // cl's form first: a gcc reading of "a(3): error C2065: x" finds no place.
    if (!(take_cl_place(line, d, rest) && take_level(rest, d.error, fatal, code, d.message)) &&
        !(take_gcc_place(line, d, rest) && take_level(rest, d.error, fatal, code, d.message)))
      continue;
    if (!code.empty()) d.message = code + ": " + d.message;
    // Here the error must also have stopped the compiler, so an ordinary gcc error whose text
    // happens to hold the phrase does not count as a missing header.
    if (d.error && (fatal || code == "C1083") && names_missing_header(code, d.message)) out.missing_header = true;
    // The stub of a hidden header stops with a plain #error: the place to
    // show is the include of it.
    if (d.error && d.message.find("is not a Win32 header") != std::string::npos) {
      out.missing_header = true;
      if (after_chain && !includer.path.empty()) {
        d.path = includer.path;
        d.line = includer.line;
      }
    }
    out.diagnostics.push_back(std::move(d));
  }
  return out;
}

std::vector<std::string> read_dependency_file(const std::string& text) {
  std::vector<std::string> files;
  std::string word;
  bool target_done = false;
  const auto end_word = [&] {
    if (word.empty()) return;
    if (!target_done) {
      if (word.back() == ':') target_done = true;
    } else if (word != ":") {
      files.push_back(word);
    }
    word.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A backslash at a line's end continues the rule, so it ends the word without reaching the
    // newline test below, which would stop the reading. A CR LF pair is passed as one line end.
    if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '\n' || text[i + 1] == '\r')) {
      end_word();
      ++i;
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\\' && i + 1 < text.size() && (text[i + 1] == ' ' || text[i + 1] == '#')) {
      word += text[++i];
    } else if (c == '$' && i + 1 < text.size() && text[i + 1] == '$') {
      word += text[++i];
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      end_word();
      // A second rule (-MP's phony targets) lists nothing new.
      if (c == '\n' && target_done) break;
    } else {
      // A backslash before any other character lands here and stays in the name, as Windows paths
      // need.
      word += c;
    }
  }
  // The text may end without a newline, which would otherwise lose the last name.
  end_word();
  return files;
}

std::vector<std::pair<unsigned long, unsigned long>> marked_ranges(const std::string& text,
                                                                   const std::string& define_name) {
  struct Open {
    unsigned long first;
    bool converter_block;
    bool marked;
  };
  std::vector<std::pair<unsigned long, unsigned long>> ranges;
  // The conditionals open at the current line, innermost last. One that is never closed yields no
  // range.
  std::vector<Open> open;
  std::istringstream in(text);
  unsigned long number = 0;
  bool mark_before = false;
  const std::string block_start = "#ifndef " + define_name;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (mark_before) ranges.back().second = number;
    mark_before = false;
    const std::string bare = trimmed(line);
    if (bare.find("/* @@@ PORTUN:") != std::string::npos) {
      // Inside the converter's block, the whole block; else the line itself
      // and the one it stands before.
      auto block = open.rbegin();
      while (block != open.rend() && !block->converter_block) ++block;
      // The search ran from the innermost conditional outwards, so a mark inside a nested #if
      // still reaches the converter's block around it.
      if (block != open.rend()) {
        block->marked = true;
      } else {
        ranges.emplace_back(number, number);
        mark_before = true;
      }
    }
    if (!bare.starts_with('#')) continue;
    std::string directive = trimmed(bare.substr(1));
    directive = directive.substr(0, directive.find_first_of(" \t"));
    if (directive == "if" || directive == "ifdef" || directive == "ifndef") {
      // The whole trimmed line must match, so a longer name that begins with the define's name
      // opens an ordinary conditional. #else and #elif change nothing: a block runs on to its
      // #endif.
      open.push_back({number, bare == block_start, false});
    } else if (directive == "endif" && !open.empty()) {
      if (open.back().marked) ranges.emplace_back(open.back().first, number);
      open.pop_back();
    }
  }
  return ranges;
}

bool is_marked(const std::vector<std::pair<unsigned long, unsigned long>>& ranges, unsigned long line) {
  for (const auto& [first, last] : ranges)
    if (line >= first && line <= last) return true;
  return false;
}
