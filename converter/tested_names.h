// The names the enclosing conditionals test as defined: inside the
// program's own `#ifdef X` or `#if defined(X)`, code that uses X compiles
// out where X is not defined, so marking X there tells the user nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TestedNames {
 public:
  // A conditional directive starts with its word (ifdef, if, elif, else,
  // endif, ifndef); its later tokens follow, then its end.
  void start_directive(std::string_view word);
  void directive_token(int token, std::string_view text);
  void end_directive();

  // Whether an enclosing conditional tests `name` as defined.
  bool holds(std::string_view name) const;

 private:
  enum class Reading { none, ifdef_name, condition };
  // Deeper levels and longer lists keep no names: a name left out is marked
  // as it would be without this, so memory stays bounded at no loss.
  static constexpr std::size_t MAX_LEVELS = 64;
  static constexpr std::size_t MAX_LEVEL_TEXT = 256;

  void add_name(std::string_view name);

  std::vector<std::string> levels_;  // each: its names, each followed by ' '
  std::size_t depth_ = 0;            // levels open, levels_ holding the first MAX_LEVELS
  Reading reading_ = Reading::none;
  int depth_change_ = 0;   // +1 opens a level, -1 closes one, 0 replaces its names
  bool alternative_ = false;  // "||" or "?": no name is sure to be defined
  bool after_defined_ = false;
  bool negated_ = false;      // a "!" just before
  bool defined_negated_ = false;
  int parens_ = 0;
  int negated_group_ = 0;     // the depth of a group under "!", 0 for none
  std::string pending_;
};
