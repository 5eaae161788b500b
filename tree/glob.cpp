/*
 * Matches by backtracking over two byte positions, one in the pattern and one in the text. Plain
 * bytes, '?' and classes move both positions on together, while a star calls match_from again for
 * the rest of the pattern at each place where the star could end. A match has to use up the whole
 * text, so a pattern never matches a mere part of a path.
 */
#include "glob.h"

namespace {

// Matches a class at pattern[p] ('[' already seen at p); sets `next` past it.
// A class without its closing ']' is taken as a literal '['.
bool class_matches(std::string_view pattern, std::size_t p, char c, std::size_t& next, bool& is_class) {
  std::size_t i = p + 1;
  const bool negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
  if (negated) ++i;
  bool matched = false;
  bool first = true;
  // `first` lets a ']' right after the opening stand for itself: "[]a]" matches ']' or 'a'.
  for (; i < pattern.size() && (first || pattern[i] != ']'); ++i, first = false) {
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      if (static_cast<unsigned char>(c) >= static_cast<unsigned char>(pattern[i]) &&
          static_cast<unsigned char>(c) <= static_cast<unsigned char>(pattern[i + 2]))
        matched = true;
      i += 2;
    } else if (pattern[i] == c) {
      matched = true;
    }
  }
  if (i >= pattern.size()) {
    is_class = false;
    return false;
  }
  is_class = true;
  next = i + 1;
  return matched != negated;
}

bool match_from(std::string_view pattern, std::size_t p, std::string_view text, std::size_t t) {
  while (p < pattern.size()) {
    const char c = pattern[p];
    if (c == '*') {
      const bool any_depth = p + 1 < pattern.size() && pattern[p + 1] == '*';
      std::size_t rest = p + (any_depth ? 2 : 1);
      if (any_depth && rest < pattern.size() && pattern[rest] == '/' && match_from(pattern, rest + 1, text, t))
        return true;
      // `u` runs up to text.size() itself, so a star may match nothing or the whole rest. A single
      // star still tries the place of a '/' but does not step over it: "a*" fails on "a/b".
      for (std::size_t u = t;; ++u) {
        if (match_from(pattern, rest, text, u)) return true;
        if (u >= text.size() || (!any_depth && text[u] == '/')) return false;
      }
    }
    if (t >= text.size()) return false;
    if (c == '?') {
      if (text[t] == '/') return false;
      ++p;
      ++t;
      continue;
    }
    if (c == '[') {
      std::size_t next = 0;
      bool is_class = false;
      const bool matched = text[t] != '/' && class_matches(pattern, p, text[t], next, is_class);
      // For a '/' class_matches was not called and `next` is still 0, so the return must come
      // before `p = next`.
      if (is_class || text[t] == '/') {
        if (!matched) return false;
        p = next;
        ++t;
        continue;
      }
    }
    if (text[t] != c) return false;
    ++p;
    ++t;
  }
  return t == text.size();
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text) { return match_from(pattern, 0, text, 0); }
