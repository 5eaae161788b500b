// Plain statements and plain stretches of statements, passed without the
// token loop.
//
// Why this gives the same result as the token loop: blanks, punctuation,
// literals and comments are tokens the scan ignores; an identifier passes
// when the lookup the token loop makes there (for a call, or for a name)
// finds no rule, the filter answering for most; and the look-ahead after a
// rule-less identifier can matter only when it reads past a newline token:
// it then reads lines early, which no one sees unless a read error or a
// broken literal, comment or include line there stops the run before the
// identifier's statement is written. Where that cannot happen the
// identifier passes; elsewhere the statement is left to the token loop.
// What the tokens before an identifier tell (a member after "." or "->", a
// name its statement declares) the token loop keeps in the context's name
// lead: a stretch passed inside a statement is read into it from its bytes,
// and a statement that may end in "." or "->" is left to the token loop,
// which then takes the next statements until a token settles the lead.
// A statement is judged from its bytes alone; only a plain one hands out
// the lines it crossed, never further than the token loop would have read.
// One that is not leaves them to the token loop, which reads them first.
#include "fast_plain_statement.h"

#include <algorithm>
#include <cstring>

#include "c_bytes.h"
#include "code_scan.h"
#include "rule_registry.h"

namespace {

// The code scan with the lookups a plain pass allows: it stops at an
// identifier whose rule applies where it stands, and judges the look-ahead
// of the last identifier passed at the byte that stops the scan.
class CodePass {
 public:
  CodePass(const char* text, std::size_t read_end, bool converting, const RuleRegistry& registry)
      : text_(text), read_end_(read_end), converting_(converting), registry_(registry) {}

  // Up to the first quote, slash or newline; at an identifier that may have
  // a rule, or whose look-ahead may matter there, returns its start.
  std::size_t run(std::size_t at) {
    std::size_t last_end;
    const std::size_t stop = scan_code(
        text_, at, registry_.shortest_name,
        [this](std::size_t start, std::size_t end) {
          return converting_ && fast_path_may_have_rule(registry_, text_, start, end, read_end_);
        },
        last_end);
    // In a conditional directive nothing is looked up, the look-ahead none.
    if (!converting_ || last_end == SIZE_MAX || code_class(text_, stop) != CODE_STOP ||
        skip_blanks(text_, last_end) != stop)
      return stop;
    // Only blanks lie between: on its own line the look-ahead reads only what
    // the scan reads next in this statement, unless a comment or a newline
    // takes it further.
    const bool may_matter = text_[stop] == '\n'   ? !later_line_is_harmless(text_, stop, read_end_)
                            : text_[stop] == '/' ? text_[stop + 1] == '/' || text_[stop + 1] == '*'
                                                 : false;
    if (!may_matter) return stop;
    std::size_t last_start = last_end - 1;
    while (last_start > at && code_class(text_, last_start - 1) == CODE_IDENT) --last_start;
    return last_start;
  }

 private:
  const char* text_;
  std::size_t read_end_;
  bool converting_;
  const RuleRegistry& registry_;
};

// One whole statement, judged from its bytes alone: plain or not, and the
// lines passing it would hand out.
class FastPlainStatement {
 public:
  FastPlainStatement(const char* text, std::size_t start, std::size_t read_end, std::size_t input_end,
                     const RuleRegistry& registry)
      : text_(text), start_(start), read_end_(read_end), input_end_(input_end), registry_(registry) {}

  PassVerdict judge() {
    const std::size_t end = pass();
    return PassVerdict{end, input_end_, end == NOT_PLAIN ? 0 : lines_};
  }

 private:

  std::size_t pass() {
    if (text_[start_] == '\n') return cross(start_) ? start_ + 1 : NOT_PLAIN;  // an empty line
    std::size_t at = skip_blanks_and_comments(start_);
    if (at == NOT_PLAIN) return NOT_PLAIN;
    bool converting = true;
    if (text_[at] == '#') {
      at = directive(at + 1, converting);
      if (at == NOT_PLAIN) return NOT_PLAIN;
    }
    for (;;) {
      at = code(at, converting);
      if (at == NOT_PLAIN || !cross(at)) return NOT_PLAIN;
      if (!is_spliced(at)) return at + 1;
      // A continued line starts with the include detection again.
      at = skip_blanks(text_, at + 1);
      if (text_[at] == '#' || text_[at] == '/') return NOT_PLAIN;
    }
  }

  // Crosses the newline at `newline`, counting its line unless it was
  // handed out already; false when it is one of those after the bytes read.
  bool cross(std::size_t newline) {
    if (newline >= read_end_) return false;
    if (newline >= input_end_) {
      input_end_ = newline + 1;
      ++lines_;
    }
    return true;
  }

  // Every newline of [from, to) crossed at once (a block comment).
  void cross_all(std::size_t from, std::size_t to) {
    if (to <= input_end_) return;
    from = std::max(from, input_end_);
    if (std::memchr(text_ + from, '\n', to - from) == nullptr) return;
    std::size_t last = to;
    while (text_[last - 1] != '\n') --last;
    lines_ += static_cast<std::int64_t>(count_newlines(text_ + from, text_ + last));
    input_end_ = last;
  }

  bool is_spliced(std::size_t newline) const { return is_spliced_at(text_, start_, newline); }

  // The blanks and comments the include detection skips at the start.
  std::size_t skip_blanks_and_comments(std::size_t at) {
    for (;;) {
      at = skip_blanks(text_, at);
      if (text_[at] != '/' || (text_[at + 1] != '*' && text_[at + 1] != '/')) return at;
      at = comment(at);
      if (at == NOT_PLAIN) return NOT_PLAIN;
    }
  }

  // After '#': an include is the recognisers'; a conditional word makes the
  // statement one to leave unconverted; any other word is a plain name.
  std::size_t directive(std::size_t at, bool& converting) {
    at = skip_blanks(text_, at);
    if (text_[at] == '/') return NOT_PLAIN;
    std::size_t end = at;
    while (code_class(text_, end) == CODE_IDENT) ++end;
    if (end - at == 7 && std::memcmp(text_ + at, "include", 7) == 0) return NOT_PLAIN;
    if (is_conditional_word(text_ + at, end - at)) {
      converting = false;
      return end;
    }
    return at;
  }

  // From `at` up to the newline that may end the statement.
  std::size_t code(std::size_t at, bool converting) {
    CodePass pass(text_, read_end_, converting, registry_);
    for (;;) {
      const std::size_t stop = pass.run(at);
      if (code_class(text_, stop) != CODE_STOP) return NOT_PLAIN;  // an identifier to look up
      const char c = text_[stop];
      // Only blanks and comments may follow up to the statement's end: the
      // token loop must see "." or "->" there.
      if ((c == '\n' || (c == '/' && (text_[stop + 1] == '/' || text_[stop + 1] == '*'))) &&
          may_leave_lead_going_on(text_, start_, stop))
        return NOT_PLAIN;
      if (c == '\n') return stop;
      at = c == '/' ? comment(stop) : literal(stop + 1, c);
      if (at == NOT_PLAIN) return NOT_PLAIN;
    }
  }

  // At a slash: past the comment it opens (to its newline for a line
  // comment), or past the slash itself.
  std::size_t comment(std::size_t slash) {
    if (text_[slash + 1] == '/') return line_comment_end(slash + 2);
    if (text_[slash + 1] != '*') return slash + 1;
    const std::size_t end = find_comment_end(text_, slash + 2, read_end_);
    if (end == 0) return NOT_PLAIN;
    cross_all(slash, end);
    return end;
  }

  // The newline that ends a line comment whose text starts at `body`: as C
  // reads it, a backslash before a newline splices the next line in.
  std::size_t line_comment_end(std::size_t body) {
    for (std::size_t from = body;;) {
      const auto* found = static_cast<const char*>(
          std::memchr(text_ + from, '\n', read_end_ + CODE_SCAN_OVERRUN - from));
      const auto newline = static_cast<std::size_t>(found - text_);
      if (!is_spliced_at(text_, body, newline)) return newline;
      if (!cross(newline)) return NOT_PLAIN;
      from = newline + 1;
    }
  }

  // After the opening quote: past the closing one. A newline inside, or the
  // end of the bytes read, is the token loop's.
  std::size_t literal(std::size_t at, char quote) {
    for (;; ++at) {
      const char c = text_[at];
      if (c == quote) return at + 1;
      if (c == '\n') return NOT_PLAIN;
      if (c == '\\' && text_[++at] == '\n' && !cross(at)) return NOT_PLAIN;
    }
  }

  const char* text_;
  std::size_t start_;
  std::size_t read_end_;
  std::size_t input_end_;
  const RuleRegistry& registry_;
  std::int64_t lines_ = 0;
};

}  // namespace

PassVerdict judge_plain_statement(const char* text, std::size_t start, std::size_t read_end, std::size_t input_end,
                                   const RuleRegistry& registry) {
  return FastPlainStatement(text, start, read_end, input_end, registry).judge();
}

std::size_t judge_line_start(const char* text, std::size_t at) {
  at = skip_blanks(text, at);
  const char first = text[at];
  // A backslash may splice the "#" of a directive onto this line.
  return first == '#' || first == '/' || first == '\n' || first == '\\' ? NOT_PLAIN : at;
}

std::size_t judge_plain_stretch(const char* text, std::size_t at, std::size_t read_end, bool converting,
                                const RuleRegistry& registry) {
  return CodePass(text, read_end, converting, registry).run(at);
}
