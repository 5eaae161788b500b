// A small JSON writer: values go out as they come, strings escaped, nesting
// indented; an object or array may be put on one line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report_model.h"

namespace report {

// Above this much text, a writer with a Drain hands it over even inside a
// long value, so that no single text of a log is held several times over.
inline constexpr std::size_t DRAIN_AT = 1 << 16;

// `text` as the body of a JSON string: quote, backslash and control bytes
// escaped, valid UTF-8 kept, every byte of an invalid sequence replaced by
// U+FFFD (log texts are bytes in any code, a report is UTF-8).
// With `drain`, `out` is handed to it whenever it grows past DRAIN_AT.
void append_json_string_body(std::string& out, std::string_view text, const Drain* drain = nullptr);

// Appends the character at `at` (a byte of 0x80 or above), or U+FFFD for
// a byte that begins no valid sequence; returns where the next one starts.
std::size_t append_utf8_character(std::string& out, std::string_view text, std::size_t at);

class JsonWriter {
 public:
  // With `drain`, the text is handed to it whenever it grows past DRAIN_AT,
  // inside a long string too.
  explicit JsonWriter(std::string& out, const Drain* drain = nullptr) : out_(out), drain_(drain) {}
  void begin_object(bool one_line = false) { open('{', one_line); }
  void end_object() { close('}'); }
  void begin_array(bool one_line = false) { open('[', one_line); }
  void end_array() { close(']'); }
  void key(std::string_view name);
  void string(std::string_view text);
  void number(std::int64_t value);
  void boolean(bool value);
  void null();
  // key and value together
  void field(std::string_view name, std::string_view text) { key(name), string(text); }
  void field(std::string_view name, const char* text) { key(name), string(text); }
  void field(std::string_view name, std::int64_t value) { key(name), number(value); }
  void field(std::string_view name, int value) { key(name), number(value); }
  void field(std::string_view name, bool value) { key(name), boolean(value); }

 private:
  struct Level {
    bool one_line;
    bool empty;
  };
  void open(char bracket, bool one_line);
  void close(char bracket);
  void before_value();
  void newline();

  std::string& out_;
  const Drain* drain_;
  std::vector<Level> levels_;
  bool after_key_ = false;
};

}  // namespace report
