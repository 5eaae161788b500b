// Reading and writing rules as text.
#include "rule_text.h"

#include <array>
#include <cstdio>

#include "rule_records.h"

namespace {

constexpr bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
constexpr bool is_identifier_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
constexpr bool is_identifier_char(char c) { return is_identifier_start(c) || (c >= '0' && c <= '9'); }

// Every rule's name is checked: one test a byte.
constexpr auto IDENTIFIER_CHAR = [] {
  std::array<bool, 256> chars{};
  for (int c = 0; c < 256; ++c) chars[static_cast<std::size_t>(c)] = is_identifier_char(static_cast<char>(c));
  return chars;
}();

bool is_identifier(std::string_view text) {
  if (text.empty() || !is_identifier_start(text[0])) return false;
  for (char c : text)
    if (!IDENTIFIER_CHAR[static_cast<unsigned char>(c)]) return false;
  return true;
}

// A header path as written between the include's delimiters.
bool is_header_name(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '<' || c == '>') return false;
  return true;
}

// The bytes that end a bare word: a blank, a comment, a C string.
constexpr auto ENDS_BARE_WORD = [] {
  std::array<bool, 256> ends{};
  for (const char c : {' ', '\t', '\r', '#', '"'}) ends[static_cast<unsigned char>(c)] = true;
  return ends;
}();

// A fault of the line being read; the first one ends the line.
struct LineFault {
  std::string what;
};

class LineReader {
 public:
  explicit LineReader(std::string_view line) : line_(line) {}

  // The scans run on a local index: a byte read through the line may alias
  // the member, which would be stored back at every byte.
  void skip_blanks() {
    std::size_t at = at_;
    while (at < line_.size() && is_blank(line_[at])) ++at;
    at_ = at;
  }
  bool at_end() {
    skip_blanks();
    return at_ == line_.size() || line_[at_] == '#';
  }
  char peek() const { return at_ < line_.size() ? line_[at_] : '\0'; }

  // True when `word`, just read, and the rest of the line are a condition:
  // the replacement was left out.
  bool condition_follows(std::string_view word) {
    if (word != "with" && word != "without") return false;
    const std::size_t saved = at_;
    skip_blanks();
    const std::size_t start = at_;
    while (at_ < line_.size() && !is_blank(line_[at_]) && line_[at_] != '#') ++at_;
    const std::string_view option = line_.substr(start, at_ - start);
    const bool follows = (option == "-f" || option == "-m") && (at_end() || word_follows("after", "needs"));
    at_ = saved;
    return follows;
  }
  // True when the next field is a bare `word` or `other` (a C string never is).
  bool word_follows(std::string_view word, std::string_view other = {}) {
    skip_blanks();
    std::size_t end = at_;
    while (end < line_.size() && !is_blank(line_[end]) && line_[end] != '#' && line_[end] != '"') ++end;
    const std::string_view next = line_.substr(at_, end - at_);
    return !next.empty() && (next == word || next == other);
  }
  void take(char c) {
    skip_blanks();
    if (peek() != c) throw LineFault{std::string("expected '") + c + "'" + found()};
    ++at_;
  }

  // A bare word up to a blank, a comment or one of `stops`, or a C string.
  std::string field(const char* what, std::string_view stops = "") {
    skip_blanks();
    if (at_end()) throw LineFault{std::string("missing ") + what};
    if (peek() == '"') return quoted();
    return std::string(bare_word(what, stops));
  }
  // The same as a view, into the line or, for a C string, into the reader,
  // valid up to the next call: no copy of the kind word at every line, and
  // a rule read again keeps its strings' room.
  std::string_view field_view(const char* what, std::string_view stops = "") {
    skip_blanks();
    if (at_end()) throw LineFault{std::string("missing ") + what};
    if (peek() != '"') return bare_word(what, stops);
    last_quoted_ = quoted();
    return last_quoted_;
  }

  // Past the "," after a piece (false) or the ")" that ends the template (true).
  bool after_piece() {
    skip_blanks();
    const char c = peek();
    if (c != ',' && c != ')') throw LineFault{"expected ',' or ')' after a template piece" + found()};
    ++at_;
    return c == ')';
  }

  // A template piece: $N, a C string, or literal text up to a "," or the
  // ")" that closes the template (parentheses inside it balanced).
  TemplatePiece piece() {
    skip_blanks();
    if (peek() == '"') return {0, quoted()};
    if (peek() == '$') return {argument_number(), {}};
    const std::size_t start = at_;
    // Tracing "f(a, b))": the first parenthesis raises depth to 1, so the comma stays in the
    // piece; the next ")" brings it back to 0, and the last one, met at depth 0, ends the piece as
    // "f(a, b)".
    int depth = 0;
    for (; at_ < line_.size(); ++at_) {
      const char c = line_[at_];
      if (c == '"' || c == '#') throw LineFault{"a piece holding '\"' or '#' must be written as a C string"};
      if (c == '(') ++depth;
      if (c == ')' && depth-- == 0) break;
      if (c == ',' && depth == 0) break;
    }
    std::size_t end = at_;
    while (end > start && is_blank(line_[end - 1])) --end;
    if (end == start) throw LineFault{"empty template piece"};
    return {0, std::string(line_.substr(start, end - start))};
  }

 private:
  std::string_view bare_word(const char* what, std::string_view stops) {
    const std::size_t start = at_;
    std::size_t at = at_;
    // Most words have no stops of their own: one test a byte.
    if (stops.empty())
      while (at < line_.size() && !ENDS_BARE_WORD[static_cast<unsigned char>(line_[at])]) ++at;
    else
      while (at < line_.size() && !ENDS_BARE_WORD[static_cast<unsigned char>(line_[at])] &&
             stops.find(line_[at]) == std::string_view::npos)
        ++at;
    at_ = at;
    if (at_ == start) throw LineFault{std::string("missing ") + what + found()};
    return line_.substr(start, at_ - start);
  }

  std::string found() const {
    if (at_ >= line_.size()) return " at the end of the line";
    return std::string(", found '") + line_[at_] + "'";
  }

  std::int32_t argument_number() {
    ++at_;  // the "$"
    const std::size_t start = at_;
    std::int64_t number = 0;
    while (at_ < line_.size() && line_[at_] >= '0' && line_[at_] <= '9') {
      // Once over the limit the number stops growing, so a long run of digits does not multiply on
      // towards overflow; the digits are still consumed, so that the message can quote them all.
      if (number <= LARGEST_ARGUMENT_NUMBER) number = number * 10 + (line_[at_] - '0');
      ++at_;
    }
    if (at_ == start) throw LineFault{"'$' must be followed by an argument number"};
    if (number < 1)
      throw LineFault{"argument number " + std::string(line_.substr(start, at_ - start)) + " is below 1"};
    if (number > LARGEST_ARGUMENT_NUMBER)
      throw LineFault{"argument number " + std::string(line_.substr(start, at_ - start)) + " is above " +
                      std::to_string(LARGEST_ARGUMENT_NUMBER)};
    return static_cast<std::int32_t>(number);
  }

  std::string quoted() {
    ++at_;  // the opening quote
    std::string text;
    while (true) {
      if (at_ >= line_.size()) throw LineFault{"string not closed"};
      char c = line_[at_++];
      if (c == '"') return text;
      if (c != '\\') {
        text += c;
        continue;
      }
      if (at_ >= line_.size()) throw LineFault{"string not closed"};
      c = line_[at_++];
      switch (c) {
        case 'n': text += '\n'; break;
        case 't': text += '\t'; break;
        case 'r': text += '\r'; break;
        case '\\': case '"': case '\'': case '?': text += c; break;
        case 'x': text += hex_escape(); break;
        default:
          if (c >= '0' && c <= '7') {
            int value = c - '0';
            // Takes up to two more octal digits: \101 goes through 1 and 8 to 65, the letter A.
            // \400 makes 256, too large for a byte, and zero is refused since it would end a C
            // string early.
            for (int i = 0; i < 2 && at_ < line_.size() && line_[at_] >= '0' && line_[at_] <= '7'; ++i)
              value = value * 8 + (line_[at_++] - '0');
            if (value == 0 || value > 255) throw LineFault{"bad escape in string"};
            text += static_cast<char>(value);
          } else {
            throw LineFault{std::string("unknown escape '\\") + c + "' in string"};
          }
      }
    }
  }

  char hex_escape() {
    int value = 0;
    int digits = 0;
    // Stops after two digits, unlike C, where \x takes as many as follow: \x414 is read here as A
    // and then 4.
    for (; digits < 2 && at_ < line_.size(); ++digits, ++at_) {
      const char c = line_[at_];
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                       : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) break;
      value = value * 16 + digit;
    }
    if (digits == 0 || value == 0) throw LineFault{"bad escape in string"};
    return static_cast<char>(value);
  }

  std::string_view line_;
  std::size_t at_ = 0;
  std::string last_quoted_;
};

// The words that start a condition or a clause; a header of that name is
// written as a C string.
bool is_clause_word(std::string_view word) {
  return word == "with" || word == "without" || word == "after" || word == "needs";
}

// One or more headers up to the next clause word or the end of the line.
void read_headers(LineReader& reader, const char* clause, std::vector<std::string>& headers) {
  while (!reader.at_end() && !reader.word_follows("needs", "after") && !reader.word_follows("with", "without")) {
    std::string header = reader.field("header");
    if (!is_header_name(header))
      throw LineFault{"'" + header + "' is not a header name (empty, or holds a blank, quote or angle bracket)"};
    headers.push_back(std::move(header));
  }
  if (headers.empty()) throw LineFault{std::string("'") + clause + "' must be followed by at least one header"};
}

void parse_line(LineReader& reader, TextRule& rule) {
  const std::string table = reader.field("table");
  if (!table_from_word(table, rule.table)) throw LineFault{"unknown table '" + table + "'"};
  const std::string_view kind_word_read = reader.field_view("kind");
  // A copy only for a fault's message.
  const auto kind = [kind_word_read] { return std::string(kind_word_read); };
  if (!kind_from_word(kind_word_read, rule.kind)) throw LineFault{"unknown kind '" + kind() + "'"};
  if (!table_takes_kind(rule.table, rule.kind))
    throw LineFault{"table " + table + " does not take kind " + kind() + " (it takes " +
                    table_kinds_list(rule.table) + ")"};
  const bool header = kind_names_header(rule.kind, rule.table);
  rule.name.assign(reader.field_view("name"));
  if (header && !is_header_name(rule.name))
    throw LineFault{"'" + rule.name + "' is not a header name (empty, or holds a blank, quote or angle bracket)"};
  if (!header && !is_identifier(rule.name)) throw LineFault{"'" + rule.name + "' is not a C identifier"};
  if (rule.kind == SPECIAL_CONVERT && !has_special_rewrite(rule.name))
    throw LineFault{"kind special-convert has a rewrite for free and sleep only, not '" + rule.name + "'"};

  if (kind_takes_replacement(rule.kind)) {
    if (reader.at_end() || reader.peek() == '(')
      throw LineFault{"kind " + kind() + " needs a replacement"};
    rule.replacement.assign(reader.field_view("replacement", kind_takes_template(rule.kind) ? "(" : ""));
    if (rule.replacement.empty() || reader.condition_follows(rule.replacement))
      throw LineFault{"kind " + kind() + " needs a replacement"};
    if (rule.kind == HEADER_CONVERT && !is_header_name(rule.replacement))
      throw LineFault{"replacement '" + rule.replacement +
                      "' is not a header name (empty, or holds a blank, quote or angle bracket)"};
    if (kind_takes_template(rule.kind)) {
      reader.take('(');
      reader.skip_blanks();
      if (reader.peek() == ')') {
        reader.take(')');
      } else {
        while (true) {
          rule.pieces.push_back(reader.piece());
          if (reader.after_piece()) break;
        }
      }
    }
  }
  if (!reader.at_end() && reader.word_follows("with", "without")) {
    const std::string word = reader.field("condition");
    const std::string option = reader.at_end() ? std::string() : reader.field("option");
    if (!condition_from_words(word, option, rule.condition))
      throw LineFault{"unknown condition '" + word + " " + option + "' (use 'with -f', 'without -f' or 'with -m')"};
  }
  if (!reader.at_end() && reader.word_follows("after")) {
    reader.field("clause");
    if (reader.at_end() || reader.field("clause") != "including")
      throw LineFault{"'after' must be followed by 'including' and a header"};
    read_headers(reader, "after including", rule.after_including);
  }
  if (!reader.at_end() && reader.word_follows("needs")) {
    reader.field("clause");
    read_headers(reader, "needs", rule.needs);
  }
  if (!reader.at_end()) {
    const std::string word = reader.field("condition");
    throw LineFault{"unexpected '" + word + "' (" +
                    (kind_takes_replacement(rule.kind) ? std::string() : "kind " + kind() + " takes no replacement; ") +
                    "a condition is 'with -f', 'without -f' or 'with -m', then come 'after including HEADER...' "
                    "and 'needs HEADER...')"};
  }
}

// Bare when it reads back the same, a C string otherwise.
std::string field_text(std::string_view text, std::string_view also_quoted) {
  // Empty text has to be quoted, as a bare field needs at least one character; bytes from 0x7F up
  // are quoted so that the output stays ASCII.
  bool bare = !text.empty();
  for (char c : text)
    if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '#' || c == '\\' || static_cast<unsigned char>(c) >= 0x7F ||
        also_quoted.find(c) != std::string_view::npos)
      bare = false;
  return bare ? std::string(text) : c_string_literal(text);
}

// A literal piece is bare unless its blanks at the ends, a separator, a
// parenthesis or a leading "$" would read otherwise.
std::string piece_text(const TemplatePiece& piece) {
  if (piece.arg_number != 0) {
    std::string argument(1, '$');
    argument += std::to_string(piece.arg_number);
    return argument;
  }
  const std::string& text = piece.text;
  // Blanks inside a piece may stay bare, since piece() trims only the ends: "unsigned int" is
  // written as it is, while "f(x)" goes in quotes.
  const bool bare = !text.empty() && text.front() != ' ' && text.back() != ' ' && text.front() != '$' &&
                    text.find_first_of(",()\"#\\\t\n\r") == std::string::npos;
  if (!bare) return field_text(text, ",()$ ");
  for (char c : text)
    if (static_cast<unsigned char>(c) < ' ' || static_cast<unsigned char>(c) >= 0x7F) return field_text(text, ",()$ ");
  return text;
}

// A field that already reaches the column still gets one blank, so two fields cannot run together:
// at column 10, 8 characters get two blanks and 12 get one.
void pad_to(std::string& line, std::size_t column) {
  if (line.size() < column) line.append(column - line.size(), ' ');
  else line += ' ';
}

}  // namespace

namespace {

// Every line of `text` read into the rule `slots.begin()` gives, then kept
// or, on a fault, abandoned.
template <class Slots>
void read_rule_lines(std::string_view text, const std::string& file, Slots& slots, std::vector<RuleError>& errors) {
  // One scan for the whole text: a NUL is rare, and a scan of every line
  // for it doubles the reading.
  const bool nul_somewhere = text.find('\0') != std::string_view::npos;
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    LineReader reader(line);
    if (reader.at_end()) continue;
    TextRule& rule = slots.begin();
    try {
      if (nul_somewhere && line.find('\0') != std::string_view::npos) throw LineFault{"NUL byte in the line"};
      parse_line(reader, rule);
      slots.keep();
    } catch (const LineFault& fault) {
      slots.abandon();
      errors.push_back({file, number, fault.what});
    }
  }
}

// Read in place: a rule set is thousands of lines, read at every start.
struct VectorSlots {
  std::vector<TextRule>& rules;
  TextRule& begin() { return rules.emplace_back(); }
  void keep() {}
  void abandon() { rules.pop_back(); }
};

// One rule read again and again, its strings' room kept, then copied
// into the records.
struct RecordSlots {
  RuleRecords& records;
  TextRule scratch{};
  TextRule& begin() {
    scratch.table = {};
    scratch.kind = 0;
    scratch.condition = 0;
    scratch.name.clear();
    scratch.replacement.clear();
    scratch.pieces.clear();
    scratch.needs.clear();
    scratch.after_including.clear();
    return scratch;
  }
  void keep() { add_record(records, scratch); }
  void abandon() {}
};

}  // namespace

std::size_t rules_lines(std::string_view text) {
  std::size_t lines = 1;
  for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) ++lines;
  return lines;
}

void parse_rules(std::string_view text, const std::string& file, std::vector<TextRule>& rules,
                 std::vector<RuleError>& errors) {
  rules.reserve(rules.size() + rules_lines(text));
  VectorSlots slots{rules};
  read_rule_lines(text, file, slots, errors);
}

void parse_rules(std::string_view text, const std::string& file, RuleRecords& records,
                 std::vector<RuleError>& errors) {
  // The rules are sized by the caller, which counts the lines of every
  // file at once; the texts here, seldom grown: a rule's are shorter than
  // its line.
  records.texts.reserve(records.texts.size() + text.size() + 1);
  RecordSlots slots{records};
  read_rule_lines(text, file, slots, errors);
}

std::string format_rule(const TextRule& rule) {
  std::string line(table_word(rule.table));
  pad_to(line, 10);
  line += kind_word(rule.kind);
  pad_to(line, 33);
  line += field_text(rule.name, "");
  if (kind_takes_replacement(rule.kind)) {
    pad_to(line, 50);
    line += field_text(rule.replacement, kind_takes_template(rule.kind) ? "(" : "");
    if (kind_takes_template(rule.kind)) {
      line += '(';
      for (std::size_t i = 0; i < rule.pieces.size(); ++i) {
        if (i != 0) line += ", ";
        line += piece_text(rule.pieces[i]);
      }
      line += ')';
    }
  }
  const std::string_view condition = condition_words(rule.condition);
  if (!condition.empty()) {
    line += "  ";
    line += condition;
  }
  const auto add_headers = [&line](const char* clause, const std::vector<std::string>& headers) {
    if (headers.empty()) return;
    line += "  ";
    line += clause;
    for (const std::string& header : headers) {
      line += ' ';
      // A bare clause word would read as the next clause.
      line += is_clause_word(header) ? c_string_literal(header) : field_text(header, "");
    }
  };
  add_headers("after including", rule.after_including);
  add_headers("needs", rule.needs);
  return line;
}

std::string c_string_literal(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\' || (c == '?' && i + 1 < text.size() && text[i + 1] == '?')) {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < ' ' || byte >= 0x7F) {
      // Three digits are written even for small values, so a digit that follows is not drawn in:
      // byte 1 and then the character 2 become \0012. The array holds the backslash, three digits
      // and the NUL.
      char octal[5];
      std::snprintf(octal, sizeof octal, "\\%03o", byte);
      out += octal;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string error_line(const RuleError& error) {
  return error.file + ":" + std::to_string(error.line) + ": " + error.what;
}
