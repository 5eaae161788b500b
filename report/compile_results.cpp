/*
 * Turns the findings of a compile check into a line-based record and back into per-file totals for
 * the report. The parser first checks and collects every line, so a malformed one makes it return
 * false before the results are touched. It then sorts the messages, drops repeats and charges each
 * one to the file it names. Buckets come last, because they depend on the finished error counts.
 */
#include "compile_results.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "counted_text.h"
#include "platform.h"

namespace report {

namespace {

constexpr const char* MAGIC = "portun-report compile 1";
// Indexed by CompileOutcome when writing, and searched to get the enum value back when reading, so
// the order must match the enum's.
constexpr const char* OUTCOME_NAMES[] = {"compiles", "errors", "missing-header"};
// A record of a large tree's messages stays well below this.
constexpr std::size_t LONGEST_RECORD = std::size_t{256} << 20;

// The parser reads line by line, so a line break within a path or message would cut its record in
// two.
std::string one_line(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

// The mark is not part of the key: messages that differ only in it count once, and the first in
// sorted order decides whether the error is marked.
auto message_key(const CompileMessage& m) { return std::tie(m.path, m.line, m.error, m.message); }

}  // namespace

// The order of the tests matters. A file with outcome errors but no errors of its own gives
// header_errors; with 3 errors, 1 of them unmarked, it gives unmarked_errors, and with none
// unmarked, marked_errors.
CompileBucket bucket_of(const CompiledFile& file) {
  if (file.outcome == CompileOutcome::missing_header) return CompileBucket::missing_header;
  if (file.outcome == CompileOutcome::compiles && file.errors == 0) return CompileBucket::compiles;
  if (file.errors == 0) return CompileBucket::header_errors;
  return file.unmarked > 0 ? CompileBucket::unmarked_errors : CompileBucket::marked_errors;
}

std::string format_compile_record(const std::vector<CompiledEntry>& files, const std::vector<CompileMessage>& messages) {
  std::string text = std::string(MAGIC) + '\n';
  for (const CompiledEntry& file : files) {
    text += std::string("file ") + OUTCOME_NAMES[static_cast<int>(file.outcome)] + ' ';
    put_counted_text(text, one_line(file.path));
    text += file.unconverted ? " unconverted\n" : "\n";
  }
  for (const CompileMessage& m : messages) {
    text += std::string(m.error ? "error " : "warning ") + std::to_string(m.line) +
            (m.marked ? " marked " : " unmarked ");
    put_counted_text(text, one_line(m.path));
    text += ' ' + one_line(m.message) + '\n';
  }
  return text;
}

bool parse_compile_record(const std::string& text, CompileResults& results) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != MAGIC) return false;
  // Keyed by path, which gives the sorted order of the result; a second file line for the same
  // path replaces the first.
  std::map<std::string, CompiledFile> compiled;
  std::vector<CompileMessage> messages;
  while (std::getline(in, line)) {
    std::size_t pos = line.find(' ');
    if (pos == std::string::npos) return false;
    const std::string kind = line.substr(0, pos++);
    if (kind == "file") {
      const std::size_t blank = line.find(' ', pos);
      if (blank == std::string::npos) return false;
      const auto* found = std::find(std::begin(OUTCOME_NAMES), std::end(OUTCOME_NAMES), line.substr(pos, blank - pos));
      CompiledFile file;
      pos = blank + 1;
      if (found == std::end(OUTCOME_NAMES) || !take_counted_text(line, pos, file.path)) return false;
      file.unconverted = line.compare(pos, std::string::npos, " unconverted") == 0;
      // After the path only the exact word or the end of the line is accepted.
      if (!file.unconverted && pos != line.size()) return false;
      file.outcome = static_cast<CompileOutcome>(found - std::begin(OUTCOME_NAMES));
      compiled[file.path] = file;
      continue;
    }
    if (kind != "error" && kind != "warning") return false;
    CompileMessage m;
    m.error = kind == "error";
    const std::size_t blank = line.find(' ', pos);
    if (blank == std::string::npos || blank == pos) return false;
    const std::string number = line.substr(pos, blank - pos);
    // Digits alone rule out a sign, and 18 of them stay below the 64-bit limit of about 9.2e18, so
    // the conversion cannot overflow.
    if (number.find_first_not_of("0123456789") != std::string::npos || number.size() > 18) return false;
    m.line = std::strtoll(number.c_str(), nullptr, 10);
    pos = blank + 1;
    const std::size_t after = line.find(' ', pos);
    if (after == std::string::npos) return false;
    const std::string marked = line.substr(pos, after - pos);
    if (marked != "marked" && marked != "unmarked") return false;
    m.marked = marked == "marked";
    pos = after + 1;
    // The blank after the path is required even when the message after it is empty.
    if (!take_counted_text(line, pos, m.path) || pos >= line.size() || line[pos] != ' ') return false;
    m.message = line.substr(pos + 1);
    messages.push_back(std::move(m));
  }
  // Each message once: a header's message comes with every file that reads it.
  std::stable_sort(messages.begin(), messages.end(), [](const CompileMessage& a, const CompileMessage& b) {
    // The sort is stable and compares path and line only, so messages on the same line keep the
    // order of the record.
    return std::tie(a.path, a.line) < std::tie(b.path, b.line);
  });
  std::set<std::tuple<std::string, std::int64_t, bool, std::string>> seen;
  std::map<std::string, CompiledFile> headers;
  for (const CompileMessage& m : messages) {
    if (!seen.insert(message_key(m)).second) continue;
    auto it = compiled.find(m.path);
    // A path without a file line is taken as a header, and its entry is made at its first message.
    CompiledFile& file = it != compiled.end() ? it->second : headers[m.path];
    // An empty path shows an entry just made. It starts as compiles, so a header with nothing but
    // warnings lands in that bucket.
    if (file.path.empty()) {
      file.path = m.path;
      file.outcome = CompileOutcome::compiles;
    }
    if (!m.error) {
      ++file.warnings;
      continue;
    }
    ++file.errors;
    // Only a header's outcome follows from its messages; a compiled file keeps the one its file
    // line gave.
    if (it == compiled.end()) file.outcome = CompileOutcome::errors;
    if (file.first_errors.size() < FIRST_ERRORS) file.first_errors.push_back(m);
    if (!m.marked) {
      ++file.unmarked;
      results.unmarked_errors.push_back(m);
    }
  }
  results.present = true;
  for (auto* group : {&compiled, &headers})
    for (auto& [path, file] : *group) {
      // The bucket must be taken before the entry is moved away on the next line.
      ++results.per_bucket[static_cast<int>(bucket_of(file))];
      results.files.push_back(std::move(file));
    }
  return true;
}

bool read_compile_results(const std::string& file, CompileResults& results, std::string& error) {
  std::string text;
  if (platform::read_regular_file(file, LONGEST_RECORD, text) != platform::ReadStatus::ok) {
    error = "cannot be read";
    return false;
  }
  if (!parse_compile_record(text, results)) {
    error = "is no record of compile results";
    return false;
  }
  return true;
}

namespace {

std::string bare_outcome_text(const CompiledFile& file) {
  if (file.outcome == CompileOutcome::missing_header) return "stopped by a missing header";
  if (file.outcome == CompileOutcome::compiles && file.errors == 0) return "compiles";
  if (file.errors == 0) return "errors in headers";
  return std::to_string(file.errors) + (file.errors == 1 ? " error, " : " errors, ") + std::to_string(file.unmarked) +
         " unmarked";
}

}  // namespace

std::string outcome_text(const CompiledFile& file) {
  return bare_outcome_text(file) + (file.unconverted ? ", unconverted" : "");
}

}  // namespace report
