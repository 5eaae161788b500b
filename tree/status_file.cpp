/*
 * Turns a FileStatus into lines of a key, a blank and a value, and back again, and carries that
 * text to and from disk. Writing puts eight such lines in a fixed order after the version line.
 * Reading accepts them in any order, but refuses an unknown key, an unknown result or a different
 * number of lines.
 */
#include "status_file.h"

#include <cstdlib>
#include <sstream>

#include "content_hash.h"
#include "file_io.h"

namespace {

// Indexed by the value of JobResult, so both must keep the same order: kept_edited is 3 and gives
// "kept-edited". A new result also needs the bound 5 in parse_status raised.
constexpr const char* RESULT_NAMES[] = {"converted", "failed", "copied", "kept-edited", "kept-unowned"};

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
  // A newline left in the text would start a line that parse_status takes for another key.
  text += "\nmessage " + one_line(s.message);
  text += "\nsource-size " + std::to_string(s.source_size);
  text += "\nsource-time " + std::to_string(s.source_time);
  text += "\nsource-hash " + hash_text(s.source_hash);
  // The line is written even without an output hash, so that the count of eight holds.
  text += "\noutput-hash " + (s.has_output_hash ? hash_text(s.output_hash) : std::string("-"));
  text += '\n';
  return text;
}

// On false, `s` may already be partly filled; its fields count only after true.
bool parse_status(const std::string& text, FileStatus& s) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != "portun-tree status 1") return false;
  unsigned seen = 0;
  while (std::getline(in, line)) {
    // Only the first blank splits the line, so a message keeps its own blanks. An empty message
    // still has the blank after its key and reads back as empty.
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos) return false;
    const std::string key = line.substr(0, blank);
    const std::string value = line.substr(blank + 1);
    char* end = nullptr;
    if (key == "result") {
      bool known = false;
      for (int i = 0; i < 5; ++i) {
        if (value == RESULT_NAMES[i]) {
          s.result = static_cast<JobResult>(i);
          known = true;
        }
      }
      if (!known) return false;
    } else if (key == "status") {
      s.status = static_cast<int>(std::strtol(value.c_str(), &end, 10));
    } else if (key == "step") {
      s.step = value;
    } else if (key == "message") {
      s.message = value;
    } else if (key == "source-size") {
      s.source_size = std::strtoull(value.c_str(), &end, 10);
    } else if (key == "source-time") {
      s.source_time = std::strtoll(value.c_str(), &end, 10);
    } else if (key == "source-hash") {
      if (!parse_hash(value, s.source_hash)) return false;
    } else if (key == "output-hash") {
      s.has_output_hash = value != "-";
      if (s.has_output_hash && !parse_hash(value, s.output_hash)) return false;
    } else {
      return false;
    }
    // `end` stays null for keys that are not converted as numbers. For the others it must have
    // reached the end of the value, so "12x" is refused.
    if (end != nullptr && *end != '\0') return false;
    ++seen;
  }
  // A file cut off after a few lines has fewer than eight and is refused.
  return seen == 8;
}

bool read_status_file(const std::string& path, FileStatus& status) {
  std::string text;
  return read_whole_file(path, text) && parse_status(text, status);
}

bool write_status_file(const std::string& path, const FileStatus& status) {
  return write_file_replacing(path, format_status(status));
}
