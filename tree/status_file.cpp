/*
 * Turns a FileStatus into line-based text and back, and reads or writes that text through the
 * record functions of file_io. format_status writes eight fixed lines and, when a compile check
 * ran, a compile section after them. parse_status takes the fixed lines in the same order, then
 * hands the rest of the stream to parse_compile_lines. The two directions share the name tables
 * and the key order, so a change to the format has to be made on both sides. A parse that returns
 * false may have filled part of the FileStatus already.
 */
#include "status_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sstream>
#include <string_view>

#include "content_hash.h"
#include "file_io.h"

namespace {

// Indexed by JobResult when writing and searched for the position when reading, so the order must
// be that of the enumerators. Changing a word makes records already on disk count as damaged.
constexpr const char* RESULT_NAMES[] = {"converted", "failed", "copied", "kept-edited", "kept-unowned",
                                             "changed"};
// In the order of CompileResult. The "-" only holds the place of none, which is never written.
constexpr const char* COMPILE_NAMES[] = {"-", "compiles", "errors", "missing-header"};

// The lines after output-hash: the compile check's, when it ran.
bool parse_compile_lines(std::istringstream& in, FileStatus& s) {
  std::string line;
  // A record that ends after output-hash is whole: the compile check did not run, and s.compile
  // keeps the value it came with.
  if (!std::getline(in, line)) return true;
  if (!line.starts_with("compile ")) return false;
  const std::string result = line.substr(8);
  // The search starts after the "-", so a line "compile -" is refused rather than read as none.
  const auto* found = std::find(std::begin(COMPILE_NAMES) + 1, std::end(COMPILE_NAMES), result);
  if (found == std::end(COMPILE_NAMES)) return false;
  s.compile = static_cast<CompileResult>(found - std::begin(COMPILE_NAMES));
  while (std::getline(in, line)) {
    // A depends line needs at least one character of path after its 8-character prefix.
    if (line.starts_with("depends ") && line.size() > 8) {
      s.depends.push_back(line.substr(8));
      continue;
    }
    if (!line.starts_with("diagnostic ")) return false;
    // The path carries its length in front because it may itself hold blanks or colons. From
    // "diagnostic error 12 marked 7:src/a.c unknown type" the stream yields error, 12 and marked,
    // get() takes the one blank, and getline stops at the first colon with "7".
    std::istringstream fields(line.substr(11));
    Diagnostic d;
    std::string level;
    std::string marked;
    std::string length;
    if (!(fields >> level >> d.line >> marked) || (level != "error" && level != "warning") ||
        (marked != "marked" && marked != "unmarked") || fields.get() != ' ' || !std::getline(fields, length, ':'))
      return false;
    // Digits only, since strtoul by itself would also take leading blanks or a sign.
    if (length.empty() || length.find_first_not_of("0123456789") != std::string::npos) return false;
    const std::size_t size = std::strtoul(length.c_str(), nullptr, 10);
    std::string rest;
    std::getline(fields, rest);
    if (rest.size() < size + 1 || rest[size] != ' ') return false;
    d.error = level == "error";
    d.marked = marked == "marked";
    d.path = rest.substr(0, size);
    // In the example above, rest is "src/a.c unknown type": the first 7 characters are the path,
    // the blank at index 7 is skipped, and the message starts at 8.
    d.message = rest.substr(size + 1);
    s.diagnostics.push_back(std::move(d));
  }
  return true;
}

// The message is one line: a stray newline or carriage return becomes a blank.
std::string one_line(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

}  // namespace

std::string format_status(const FileStatus& s) {
  std::string text = "portun-tree status 1\nresult ";
  text += RESULT_NAMES[static_cast<int>(s.result)];
  text += "\nstatus " + std::to_string(s.status);
  text += "\nstep " + one_line(s.step);
  text += "\nmessage " + one_line(s.message);
  text += "\nsource-size " + std::to_string(s.source_size);
  text += "\nsource-time " + std::to_string(s.source_time);
  text += "\nsource-hash " + hash_text(s.source_hash);
  text += "\noutput-hash " + (s.has_output_hash ? hash_text(s.output_hash) : std::string("-"));
  text += '\n';
  // Without a compile check the record stops here, and diagnostics or depends held in `s` are not
  // written.
  if (s.compile == CompileResult::none) return text;
  text += std::string("compile ") + COMPILE_NAMES[static_cast<int>(s.compile)] + '\n';
  for (const Diagnostic& d : s.diagnostics) {
    // The length is taken from the very text that is written, so the count the parser relies on
    // matches it.
    const std::string path = one_line(d.path);
    text += std::string("diagnostic ") + (d.error ? "error " : "warning ") + std::to_string(d.line) +
            (d.marked ? " marked " : " unmarked ") + std::to_string(path.size()) + ':' + path + ' ' +
            one_line(d.message) + '\n';
  }
  for (const std::string& path : s.depends) text += "depends " + one_line(path) + '\n';
  return text;
}

// Expects a fresh FileStatus: diagnostics and depends are appended to, not cleared first.
bool parse_status(const std::string& text, FileStatus& s) {
  constexpr const char* KEYS[] = {"result",      "status",      "step",        "message",
                                  "source-size", "source-time", "source-hash", "output-hash"};
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != "portun-tree status 1") return false;
  // Each key once and in the order written, so that a doubled or lost line
  // is damage and not a default.
  for (const char* key : KEYS) {
    // The blank is checked apart from the prefix, so "results x" does not pass for the key
    // "result". An empty value is still accepted here, as a message may be empty.
    if (!std::getline(in, line) || !line.starts_with(key) || line.size() <= std::strlen(key) ||
        line[std::strlen(key)] != ' ')
      return false;
    const std::string value = line.substr(std::strlen(key) + 1);
    const std::string_view name(key);
    char* end = nullptr;
    const bool numeric = name == "status" || name == "source-size" || name == "source-time";
    // strtol and its kin skip leading blanks and accept a plus sign; requiring a digit or minus
    // first keeps out spellings format_status does not write.
    if (numeric && (value.empty() || (value[0] != '-' && (value[0] < '0' || value[0] > '9')))) return false;
    // The conversions set errno on overflow but do not clear it on success, so an older ERANGE
    // would otherwise condemn a good number.
    errno = 0;
    if (name == "result") {
      const auto* found = std::find(std::begin(RESULT_NAMES), std::end(RESULT_NAMES), value);
      if (found == std::end(RESULT_NAMES)) return false;
      s.result = static_cast<JobResult>(found - std::begin(RESULT_NAMES));
    } else if (name == "status") {
      const long status = std::strtol(value.c_str(), &end, 10);
      // Matters where long is wider than int: a value that fits long would be cut by the cast
      // without raising ERANGE.
      if (status < INT_MIN || status > INT_MAX) return false;
      s.status = static_cast<int>(status);
    } else if (name == "step") {
      s.step = value;
    } else if (name == "message") {
      s.message = value;
    } else if (name == "source-size") {
      // strtoull accepts a minus sign and wraps the value round, so "-1" would become the largest
      // size.
      if (value[0] == '-') return false;
      s.source_size = std::strtoull(value.c_str(), &end, 10);
    } else if (name == "source-time") {
      s.source_time = std::strtoll(value.c_str(), &end, 10);
    } else if (name == "source-hash") {
      if (!parse_hash(value, s.source_hash)) return false;
    } else {
      s.has_output_hash = value != "-";
      if (s.has_output_hash && !parse_hash(value, s.output_hash)) return false;
    }
    // `end` stays null for the keys that are not numbers. For the others, trailing text such as
    // "12x", or a lone "-", leaves it short of the terminator.
    if (end != nullptr && (*end != '\0' || errno == ERANGE)) return false;
  }
  return parse_compile_lines(in, s);
}

// Keeps missing and damaged apart, which read_old_records in tree_checks.cpp needs: a missing
// status passes there, a damaged one stops the run.
RecordRead read_status_record(const std::string& path, FileStatus& status) {
  std::string text;
  const RecordRead read = read_record_file(path, text);
  if (read != RecordRead::ok) return read;
  return parse_status(text, status) ? RecordRead::ok : RecordRead::damaged;
}

bool read_status_file(const std::string& path, FileStatus& status) {
  return read_status_record(path, status) == RecordRead::ok;
}

bool write_status_file(const std::string& path, const FileStatus& status) {
  return write_record_file(path, format_status(status));
}
