// JSON text: escaping and the writer's layout.
#include "json_text.h"

namespace report {

namespace {

constexpr const char* REPLACEMENT = "\xEF\xBF\xBD";

// The length of the valid UTF-8 sequence at `at`, or 0.
std::size_t utf8_sequence(std::string_view text, std::size_t at) {
  // Plain char may be signed; without the cast, bytes from 0x80 up could compare as negative
  // numbers.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length;
  unsigned min_second = 0x80, max_second = 0xBF;
  // 0xC0 and 0xC1 could only begin overlong forms of ASCII characters, so they fall through to the
  // 0 below.
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // A smaller second byte would be an overlong form of a character below U+0800.
    if (lead == 0xE0) min_second = 0xA0;
    if (lead == 0xED) max_second = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // The same for characters below U+10000; the limit for 0xF4 keeps the result at or below
    // U+10FFFF.
    if (lead == 0xF0) min_second = 0x90;
    if (lead == 0xF4) max_second = 0x8F;
  } else {
    return 0;
  }
  // Must come before the reads below, which would otherwise run past a sequence cut off at the end
  // of the text.
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < min_second || byte(at + 1) > max_second) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return length;
}

}  // namespace

std::size_t append_utf8_character(std::string& out, std::string_view text, std::size_t at) {
  const std::size_t length = utf8_sequence(text, at);
  if (length == 0) {
    out += REPLACEMENT;
    // Only one byte is skipped, so the next is judged afresh: E2 82 41 gives two replacements and
    // then the letter A.
    return at + 1;
  }
  out.append(text.substr(at, length));
  return at + length;
}

void append_json_string_body(std::string& out, std::string_view text, const Drain* drain) {
  static const char HEX[] = "0123456789abcdef";
  for (std::size_t at = 0; at < text.size();) {
    // Checked between characters, so a long text goes out in pieces but no escape or UTF-8
    // sequence is split.
    if (drain != nullptr && out.size() >= DRAIN_AT) (*drain)(out);
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x80) {
      at = append_utf8_character(out, text, at);
      continue;
    }
    ++at;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u00";
          out += HEX[c >> 4];
          out += HEX[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
}

void JsonWriter::newline() {
  out_ += '\n';
  out_.append(levels_.size() * 2, ' ');
}

void JsonWriter::before_value() {
  if (drain_ != nullptr && out_.size() >= DRAIN_AT) (*drain_)(out_);
  // The key has already written the comma and indentation, so its value follows on the same line.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (!level.empty) out_ += level.one_line ? ", " : ",";
  if (!level.one_line) newline();
  level.empty = false;
}

void JsonWriter::open(char bracket, bool one_line) {
  // Must run before the new level is pushed, since the comma and indentation belong to the
  // enclosing one.
  before_value();
  out_ += bracket;
  // Inside a one-line value everything stays on that line.
  levels_.push_back({one_line || (!levels_.empty() && levels_.back().one_line), true});
}

void JsonWriter::close(char bracket) {
  // Copied because the pop destroys it. The pop comes before the newline so that the bracket lines
  // up with the parent's indentation. A level must be open here; an empty one closes on its own
  // line as {} or [].
  const Level level = levels_.back();
  levels_.pop_back();
  if (!level.one_line && !level.empty) newline();
  out_ += bracket;
  if (levels_.empty()) out_ += '\n';
}

void JsonWriter::key(std::string_view name) {
  before_value();
  out_ += '"';
  append_json_string_body(out_, name);
  out_ += "\": ";
  // Set last, as before_value would clear it; the next call has to write the value.
  after_key_ = true;
}

void JsonWriter::string(std::string_view text) {
  before_value();
  out_ += '"';
  append_json_string_body(out_, text, drain_);
  out_ += '"';
}

void JsonWriter::number(std::int64_t value) {
  before_value();
  out_ += std::to_string(value);
}

void JsonWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void JsonWriter::null() {
  before_value();
  out_ += "null";
}

}  // namespace report
