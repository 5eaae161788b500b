// The names enclosing conditionals test as defined.
#include "tested_names.h"

#include "c_bytes.h"
#include "tokenizer.h"

// Clears what the last directive left, then sets what to read and how the level changes. "ifndef"
// opens a level too but reads no names, so its "endif" still closes the right one.
void TestedNames::start_directive(std::string_view word) {
  pending_.clear();
  alternative_ = after_defined_ = negated_ = defined_negated_ = false;
  parens_ = negated_group_ = 0;
  reading_ = word == "ifdef" ? Reading::ifdef_name : word == "if" || word == "elif" ? Reading::condition : Reading::none;
  depth_change_ = word.starts_with("if") ? 1 : word == "endif" ? -1 : 0;
}

void TestedNames::directive_token(int token, std::string_view text) {
  if (reading_ == Reading::none || token == TOKEN_COMMENT || is_blank_byte(token) || token == '\\') return;
  if (reading_ == Reading::ifdef_name) {
    if (token == TOKEN_IDENT) add_name(text);
    reading_ = Reading::none;
    return;
  }
  if (token == '|' || token == '?') alternative_ = true;
  if (token == '(') {
    ++parens_;
    // In "!(defined(A) && defined(B))" the group is 1; the inner parentheses reach depth 2, so
    // their ")" does not end it.
    if (negated_ && negated_group_ == 0) negated_group_ = parens_;
  } else if (token == ')') {
    if (parens_ == negated_group_) negated_group_ = 0;
    if (parens_ > 0) --parens_;
  }
  if (token == TOKEN_IDENT && text == "defined") {
    after_defined_ = true;
    defined_negated_ = negated_ || negated_group_ != 0;
  } else if (token == TOKEN_IDENT && after_defined_) {
    if (!defined_negated_) add_name(text);
    after_defined_ = false;
  } else if (token != '(') {
    // "(" alone keeps the flag, so "defined(B)" reads like "defined B".
    after_defined_ = false;
  }
  negated_ = token == '!';
}

void TestedNames::add_name(std::string_view name) {
  if (pending_.size() + name.size() + 1 > MAX_LEVEL_TEXT) return;
  pending_.append(name);
  pending_ += ' ';
}

void TestedNames::end_directive() {
  if (alternative_) pending_.clear();
  if (depth_change_ > 0) {
    ++depth_;
    // Past MAX_LEVELS only depth_ counts: at depth 65 an "endif" pops nothing, at 64 it pops the
    // last kept level.
    if (depth_ <= MAX_LEVELS) levels_.push_back(pending_);
  } else if (depth_change_ < 0) {
    if (depth_ > 0 && depth_ <= MAX_LEVELS) levels_.pop_back();
    if (depth_ > 0) --depth_;
  } else if (depth_ > 0 && depth_ <= MAX_LEVELS) {
    // #else or #elif: the earlier branch's names are not defined here.
    levels_.back() = pending_;
  }
  reading_ = Reading::none;
  pending_.clear();
}

bool TestedNames::holds(std::string_view name) const {
  for (const std::string& level : levels_) {
    // Every name ends with a space, so find succeeds; whole names are compared, so "SIG" does not
    // match "SIGHUP".
    for (std::size_t at = 0; at < level.size();) {
      const std::size_t end = level.find(' ', at);
      if (std::string_view(level).substr(at, end - at) == name) return true;
      at = end + 1;
    }
  }
  return false;
}
