// Conditional directive nesting, found the way a preprocessor finds lines.
#include "conditional_balance.h"

#include <vector>

namespace {

bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r'; }

class BalanceScanner {
 public:
  explicit BalanceScanner(std::string_view text) : text_(text) {}

  std::string run() {
    while (at_ < text_.size() && problem_.empty()) step();
    if (problem_.empty() && !groups_.empty())
      problem_ = "#if at line " + std::to_string(groups_.back().line) + " is never closed";
    return problem_;
  }

 private:
  struct Group {
    std::size_t line;
    bool has_else;
  };

  char peek(std::size_t ahead) const { return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0'; }

  // The bytes of a line splice at the current byte, 0 when there is none.
  std::size_t splice_length() const {
    if (peek(0) != '\\') return 0;
    return peek(1) == '\n' ? 2 : peek(1) == '\r' && peek(2) == '\n' ? 3 : 0;
  }

  // A backslash before a line end joins the next line to this one.
  bool skip_splice() {
    const std::size_t length = splice_length();
    if (length == 0) return false;
    at_ += length;
    ++line_;
    return true;
  }

  void skip_block_comment() {
    at_ += 2;
    while (at_ < text_.size() && !(peek(0) == '*' && peek(1) == '/')) line_ += text_[at_++] == '\n';
    at_ = std::min(at_ + 2, text_.size());
  }

  // Up to the end of the logical line, which stays unread.
  void skip_line_comment() {
    while (at_ < text_.size() && peek(0) != '\n')
      if (!skip_splice()) ++at_;
  }

  void skip_literal() {
    const char quote = text_[at_++];
    while (at_ < text_.size() && peek(0) != '\n' && peek(0) != quote) {
      if (skip_splice()) continue;
      at_ += peek(0) == '\\' && peek(1) != '\n' ? 2 : 1;
    }
    if (peek(0) == quote) ++at_;
  }

  void skip_blanks_and_comments() {
    for (;;) {
      if (skip_splice()) continue;
      if (is_blank(peek(0))) {
        ++at_;
      } else if (peek(0) == '/' && peek(1) == '*') {
        skip_block_comment();
      } else {
        return;
      }
    }
  }

  void read_directive() {
    const std::size_t line = line_;
    ++at_;
    skip_blanks_and_comments();
    const std::size_t start = at_;
    while (at_ < text_.size() && is_word_byte(text_[at_])) ++at_;
    const std::string_view word = text_.substr(start, at_ - start);
    apply(word, line);
    if (word == "include" || word == "include_next" || word == "import") skip_header_name();
  }

  // A header name in angle brackets is one token: "//" or "/*" inside it
  // starts no comment. Without its ">" on the line it is no header name,
  // and the line is read as any other. Nor is one that a line splice runs
  // through, as the converter reads it: read as plain text instead, it
  // reads differently only when it holds a quote or a comment opener, and
  // those make a header name undefined in C.
  void skip_header_name() {
    skip_blanks_and_comments();
    if (peek(0) != '<') return;
    const std::size_t start = at_;
    while (at_ < text_.size() && peek(0) != '\n' && peek(0) != '>' && splice_length() == 0) ++at_;
    if (peek(0) == '>') {
      ++at_;
      return;
    }
    at_ = start;
  }

  void apply(std::string_view word, std::size_t line) {
    const std::string where = " at line " + std::to_string(line);
    if (word == "if" || word == "ifdef" || word == "ifndef") {
      groups_.push_back(Group{line, false});
    } else if (word == "elif" || word == "elifdef" || word == "elifndef") {
      if (groups_.empty()) problem_ = "#" + std::string(word) + where + " outside any #if";
      else if (groups_.back().has_else) problem_ = "#" + std::string(word) + where + " after #else";
    } else if (word == "else") {
      if (groups_.empty()) problem_ = "#else" + where + " outside any #if";
      else if (groups_.back().has_else) problem_ = "second #else" + where;
      else groups_.back().has_else = true;
    } else if (word == "endif") {
      if (groups_.empty()) problem_ = "#endif" + where + " outside any #if";
      else groups_.pop_back();
    }
  }

  void step() {
    if (skip_splice()) return;
    const char c = text_[at_];
    if (c == '\n') {
      ++line_;
      ++at_;
      line_start_ = true;
    } else if (c == '/' && peek(1) == '*') {
      skip_block_comment();
    } else if (c == '/' && peek(1) == '/') {
      skip_line_comment();
    } else if (is_blank(c)) {
      ++at_;
    } else if (c == '#' && line_start_) {
      line_start_ = false;
      read_directive();
    } else if (c == '"' || c == '\'') {
      line_start_ = false;
      skip_literal();
    } else {
      line_start_ = false;
      ++at_;
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::size_t line_ = 1;
  bool line_start_ = true;  // only blanks and comments since the logical line began
  std::vector<Group> groups_;
  std::string problem_;
};

}  // namespace

std::string check_conditional_balance(std::string_view text) { return BalanceScanner(text).run(); }
