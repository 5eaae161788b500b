// Plain statements, passed in one loop over 64-byte chunks of byte masks.
//
// Real C is mostly statements that pass_plain_statements would pass one by
// one: blanks, punctuation, identifiers without a rule there, literals,
// comments, directives other than includes. Here a statement costs no call
// of its own: the masks show where the identifiers and the bytes that need
// a look (quotes, slashes, newlines) are, and the loop goes from one to the
// next across line ends. The rest is left, from the statement's start, to
// pass_plain_statements, and what is passed here follows its rules, so the
// result is the same.
#include "fast_simple_lines.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "c_bytes.h"
#include "code_scan.h"
#include "fast_plain_statement.h"
#include "include_line_bytes.h"
#include "read_ahead_judges.h"
#include "rule_registry.h"
#include "run_record.h"

namespace {

constexpr std::size_t NOT_SIMPLE = SIZE_MAX;
constexpr std::size_t CHUNK = 64;

// Judging: the `lines` lines from `start` to `end` passed alone, each a
// statement or, `whole`, one statement together.
void note_passed_lines(std::vector<PassedLines>& runs, std::size_t start, std::size_t end, std::size_t lines,
                       bool whole) {
  if (start == end) return;
  if (!whole && !runs.empty() && runs.back().end == start) {
    runs.back().end = end;
    runs.back().lines += lines;
  } else {
    runs.push_back(PassedLines{start, end, lines, whole ? end : start});
  }
}

// The loop passes the main context's statements, taking runs of judged
// lines at once; or, judging, it passes a copy's statements and notes the
// lines passed alone.
class FastSimpleLines {
 public:
  FastSimpleLines(const char* text, std::size_t read_end, std::size_t limit, std::size_t input_end,
                  const RuleRegistry& registry, ReadAheadJudges* judge)
      : text_(text), read_end_(read_end), limit_(limit), input_end_(input_end), registry_(registry), judge_(judge) {}

  // Judging: lines passed alone go to `runs`, their positions plus
  // `origin`; no comment opened from `unclosed_from` on closes.
  void judge_into(std::vector<PassedLines>& runs, std::size_t origin, std::size_t unclosed_from) {
    runs_ = &runs;
    origin_ = origin;
    unclosed_from_ = unclosed_from;
  }

  std::size_t unclosed_from() const { return unclosed_from_; }
  // After pass(): the statement passing stopped at holds a name with a rule.
  bool rule_next() const { return rule_next_; }
  // After pass(): the start of the last chunk it passed, where it stopped,
  // or NOT_SIMPLE.
  std::size_t reached() const { return base_; }

  // Returns the start of the first statement not passed.
  std::size_t pass(std::size_t start) {
    statement_ = start;
    if (statement_ >= limit_) return statement_;
    if (start > 0 && text_[start - 1] == '\n') statement_ = skip_judged(start);
    if (statement_ >= limit_ || rule_next_) return statement_;
    statement_lines_ = lines_;
    const std::size_t at = open_statement(statement_);
    if (at == NOT_SIMPLE) return statement_;
    for (std::size_t base = at; base != NOT_SIMPLE;) base = pass_chunk(base);
    return statement_;
  }

  // After pass(): the lines crossed, to be handed out as refill_input
  // would have.
  SimpleLinesVerdict verdict(std::size_t next) const {
    return SimpleLinesVerdict{PassVerdict{next, input_end_, lines_}, include_next_, rule_next_};
  }

 private:
  // The chunk from `base`: its identifiers and stops in order. Returns where
  // the next chunk starts, or NOT_SIMPLE.
  std::size_t pass_chunk(std::size_t base) {
    base_ = base;
    chunk_ = classify_chunk(text_, base);
    const CodeChunk& chunk = chunk_;
    std::uint64_t starts = chunk.idents & ~(chunk.idents << 1);
    std::uint64_t stops = chunk.stops;
    if (open_ != NOT_SIMPLE) {
      // The identifier that ran on from the chunk before.
      const auto run = static_cast<unsigned>(std::countr_zero(~chunk.idents));
      if (run == CHUNK) return base + CHUNK;
      if (!passes(open_, base + run)) return NOT_SIMPLE;
      open_ = NOT_SIMPLE;
      starts &= ~std::uint64_t{1};
    }
    for (;;) {
      // Only the identifiers before the next stop: none holds a stop byte.
      const std::uint64_t before = stops == 0 ? ~std::uint64_t{0} : (stops & (0 - stops)) - 1;
      for (std::uint64_t here = starts & before; here != 0; here &= here - 1) {
        const auto first = static_cast<unsigned>(std::countr_zero(here));
        const auto run = static_cast<unsigned>(std::countr_zero(~(chunk.idents >> first)));
        if (first + run == CHUNK) {
          // No stop follows it in this chunk.
          open_ = base + first;
          return base + CHUNK;
        }
        if (!passes(base + first, base + first + run)) return NOT_SIMPLE;
      }
      if (stops == 0) return base + CHUNK;
      const std::size_t next = after_stop(base + static_cast<unsigned>(std::countr_zero(stops)));
      if (next == NOT_SIMPLE || next - base >= CHUNK) return next;
      const std::uint64_t rest = ~std::uint64_t{0} << (next - base);
      starts &= rest;
      stops &= rest;
    }
  }

  bool passes(std::size_t start, std::size_t end) {
    // A conditional directive is never converted: nothing in it is looked up.
    if (!converting_) return true;
    if (fast_path_may_have_rule(registry_, text_, start, end, read_end_)) {
      rule_next_ = true;
      return false;
    }
    last_end_ = end;
    return true;
  }

  // Whether only blanks lie between the line's last identifier and `at`:
  // its look-ahead then reads what stands at `at`.
  bool last_identifier_reaches(std::size_t at) const {
    if (last_end_ == NOT_SIMPLE) return false;
    if (last_end_ == at) return true;
    // Mostly punctuation stands right before `at`.
    if (code_class(text_, at - 1) != CODE_BLANK) return false;
    if (last_end_ < base_ || at - base_ >= CHUNK) return skip_blanks(text_, last_end_) == at;
    const std::uint64_t between = (std::uint64_t{1} << (at - base_)) - (std::uint64_t{1} << (last_end_ - base_));
    return (between & ~chunk_.blanks) == 0;
  }

  // The first byte from `at` on that is no blank, found in the chunk's
  // masks when it lies there.
  std::size_t skip_chunk_blanks(std::size_t at) const {
    if (at >= base_ && at - base_ < CHUNK) {
      const std::uint64_t others = ~chunk_.blanks >> (at - base_);
      if (others != 0) return at + static_cast<unsigned>(std::countr_zero(others));
    }
    return skip_blanks(text_, at);
  }

  // Where the code of the statement starting at `start` begins, past the
  // blanks and comments the include detection skips and the head of a
  // directive; NOT_SIMPLE for an include or where a splice may bring a "#".
  std::size_t open_statement(std::size_t start) {
    std::size_t at = skip_chunk_blanks(start);
    while (text_[at] == '/' && text_[at + 1] == '*') {
      at = after_block_comment(at);
      if (at == NOT_SIMPLE) return NOT_SIMPLE;
      at = skip_blanks(text_, at);
    }
    if (text_[at] == '#') return after_directive_hash(at + 1);
    if (text_[at] == '\\') return NOT_SIMPLE;
    if (text_[at] == '/' && text_[at + 1] == '/') return line_comment_end(at + 2);
    return at;
  }

  // An include is the recognisers'; a conditional word makes a statement
  // that is not converted; any other word is a plain name.
  std::size_t after_directive_hash(std::size_t at) {
    at = skip_blanks(text_, at);
    if (text_[at] == '/') return NOT_SIMPLE;
    std::size_t end = at;
    while (code_class(text_, end) == CODE_IDENT) ++end;
    if (end - at == 7 && std::memcmp(text_ + at, "include", 7) == 0) {
      include_next_ = true;
      return NOT_SIMPLE;
    }
    if (!is_conditional_word(text_ + at, end - at)) return at;
    converting_ = false;
    return end;
  }

  // The newline ending a line comment whose text starts at `body`, unless a
  // backslash splices the next line in.
  std::size_t line_comment_end(std::size_t body) const {
    const auto* found = static_cast<const char*>(std::memchr(text_ + body, '\n', read_end_ + CODE_SCAN_OVERRUN - body));
    const auto newline = static_cast<std::size_t>(found - text_);
    return is_spliced_at(text_, body, newline) ? NOT_SIMPLE : newline;
  }

  std::size_t after_stop(std::size_t at) {
    if (text_[at] == '\n') return end_line(at);
    if (text_[at] == '/') return after_slash(at);
    return after_literal(at);
  }

  std::size_t end_line(std::size_t newline) {
    if (newline >= read_end_ || may_leave_lead_going_on(text_, statement_, newline)) return NOT_SIMPLE;
    if (last_identifier_reaches(newline) && !later_line_is_harmless(text_, newline, read_end_)) return NOT_SIMPLE;
    cross(newline);
    last_end_ = NOT_SIMPLE;
    if (is_spliced_at(text_, statement_, newline)) {
      // The statement goes on; its next line starts no include detection.
      const std::size_t at = skip_chunk_blanks(newline + 1);
      return text_[at] == '#' || text_[at] == '/' ? NOT_SIMPLE : at;
    }
    const std::size_t next = newline + 1;
    if (runs_ != nullptr) {
      const auto lines = static_cast<std::size_t>(lines_ - statement_lines_);
      note_passed(statement_, next, lines, lines > 1);
    }
    statement_ = pass_empty_lines(next);
    if (runs_ != nullptr) note_passed(next, statement_, statement_ - next, false);
    statement_ = skip_judged(statement_);
    statement_lines_ = lines_;
    converting_ = true;
    return statement_ >= limit_ || rule_next_ ? NOT_SIMPLE : open_statement(statement_);
  }

  void note_passed(std::size_t start, std::size_t end, std::size_t lines, bool whole) {
    ::note_passed_lines(*runs_, origin_ + start, origin_ + end, lines, whole);
  }

  // From the line start `line`: past the statements judged to pass alone,
  // those that start before the limit, handed out as crossing them would.
  std::size_t skip_judged(std::size_t line) {
    if (judge_ == nullptr) return line;
    while (line < limit_) {
      std::size_t lines;
      std::size_t statement_end;
      std::size_t end = judge_->passed_end(line, lines, statement_end);
      if (end == line) {
        // A judge converted the statement there (or found that it converts
        // nothing): the scan takes it as it is.
        if (judge_->converted_ahead(line)) rule_next_ = true;
        return line;
      }
      if (end > limit_) {
        end = text_[limit_ - 1] == '\n' ? limit_ : line_end(limit_) + 1;
        // A statement that starts before the limit passes whole.
        if (end < statement_end) end = statement_end;
        lines = ReadAheadJudges::UNCOUNTED;
      }
      const std::size_t from = line > input_end_ ? line : input_end_;
      if (end > from) {
        if (from != line || lines == ReadAheadJudges::UNCOUNTED) lines = count_newlines(text_ + from, text_ + end);
        lines_ += static_cast<std::int64_t>(lines);
        input_end_ = end;
      }
      // A run that opens with a statement over several lines follows
      // the one before without joining it.
      line = end;
    }
    return line;
  }

  std::size_t line_end(std::size_t at) const {
    return static_cast<std::size_t>(static_cast<const char*>(std::memchr(text_ + at, '\n', read_end_ - at)) - text_);
  }

  // Empty lines from `line` on, each a statement of its own, passed
  // together, first as far as the chunk shows them; returns the next
  // line's start.
  std::size_t pass_empty_lines(std::size_t line) {
    if (text_[line] != '\n' || line - base_ >= CHUNK) return line;
    std::size_t end = line + static_cast<unsigned>(std::countr_zero(~(chunk_.newlines >> (line - base_))));
    // Only statements that start before the limit, of lines wholly read.
    const std::size_t bound = limit_ < read_end_ ? limit_ : read_end_;
    if (end == base_ + CHUNK && end < bound) end = skip_newlines(text_, end, bound);
    if (end > bound) end = line < bound ? bound : line;
    if (end > input_end_) {
      lines_ += static_cast<std::int64_t>(end - (line > input_end_ ? line : input_end_));
      input_end_ = end;
    }
    return end;
  }

  // Hands out the line ending at `newline`, unless a look-ahead did.
  void cross(std::size_t newline) {
    if (newline < input_end_) return;
    input_end_ = newline + 1;
    ++lines_;
  }

  std::size_t after_slash(std::size_t slash) {
    const char next = text_[slash + 1];
    if (next != '/' && next != '*') return slash + 1;
    if (last_identifier_reaches(slash) || may_leave_lead_going_on(text_, statement_, slash)) return NOT_SIMPLE;
    return next == '/' ? line_comment_end(slash + 2) : after_block_comment(slash);
  }

  // Past the block comment opened at `slash`, its lines handed out at once.
  std::size_t after_block_comment(std::size_t slash) {
    // Judging starts again at every line after a statement not passed: a
    // comment left open would be searched to the end once for each.
    if (slash >= unclosed_from_) return NOT_SIMPLE;
    const std::size_t end = find_comment_end(text_, slash + 2, read_end_);
    if (end == 0) {
      unclosed_from_ = slash;
      return NOT_SIMPLE;
    }
    if (end <= input_end_) return end;
    const std::size_t from = slash < input_end_ ? input_end_ : slash;
    if (std::memchr(text_ + from, '\n', end - from) == nullptr) return end;
    std::size_t last = end;
    while (text_[last - 1] != '\n') --last;
    lines_ += static_cast<std::int64_t>(count_newlines(text_ + from, text_ + last));
    input_end_ = last;
    return end;
  }

  // Past the literal opened at `open`, when it closes on its line.
  std::size_t after_literal(std::size_t open) const {
    const char quote = text_[open];
    for (std::size_t at = open + 1;; at += 2) {
      at = find_literal_stop(text_, at, quote);
      if (text_[at] == quote) return at + 1;
      // A newline, or a backslash before one (which splices the literal on).
      if (text_[at] == '\n' || text_[at + 1] == '\n') return NOT_SIMPLE;
    }
  }

  const char* text_;
  std::size_t read_end_;
  std::size_t limit_;
  std::size_t input_end_;
  const RuleRegistry& registry_;
  ReadAheadJudges* judge_;                    // passing: the judge whose runs are taken, if any
  std::vector<PassedLines>* runs_ = nullptr;  // judging: where the lines passed alone go
  std::size_t origin_ = 0;
  std::size_t unclosed_from_ = SIZE_MAX;  // no block comment opened from here on closes
  std::int64_t statement_lines_ = 0;  // lines_ when the statement started
  std::int64_t lines_ = 0;
  std::size_t statement_ = 0;
  bool converting_ = true;
  bool include_next_ = false;  // the statement passing stopped at is an include
  bool rule_next_ = false;     // or holds a name with a rule that applies
  std::size_t base_ = NOT_SIMPLE;  // the chunk being passed, none yet
  std::size_t open_ = NOT_SIMPLE;  // start of an identifier running on into the next chunk
  CodeChunk chunk_{};
  std::size_t last_end_ = NOT_SIMPLE;  // end of the line's last identifier so far
};

}  // namespace

SimpleLinesVerdict judge_simple_lines(const char* text, std::size_t start, std::size_t limit, std::size_t read_end,
                                      std::size_t input_end, const RuleRegistry& registry, ReadAheadJudges* judged) {
  FastSimpleLines lines(text, read_end, limit, input_end, registry, judged);
  return lines.verdict(lines.pass(start));
}

void judge_lines(const char* text, std::size_t from, std::size_t to, std::size_t read_end,
                 const RuleRegistry& registry, std::vector<PassedLines>& runs, std::vector<JudgedInclude>& includes,
                 std::size_t origin, IncludeRuns* include_runs, StatementsAhead* statements) {
  std::size_t unclosed_from = SIZE_MAX;
  for (std::size_t line = from; line < to;) {
    FastSimpleLines lines(text, read_end, to, line, registry, nullptr);
    lines.judge_into(runs, origin, unclosed_from);
    const std::size_t stop = lines.pass(line);
    unclosed_from = lines.unclosed_from();
    if (stop >= to) return;
    IncludeLine found{};
    if (read_include_line(text, stop, read_end, found)) {
      const IncludeLine at{origin + found.open, origin + found.close, origin + found.newline};
      const ConversionRule* rule = include_rule(registry, text, found);
      RunPoint point{};
      const std::int32_t run =
          include_runs == nullptr ? IncludeRuns::NO_RUN : include_runs->add(text, stop, found, rule, origin, point);
      includes.push_back(JudgedInclude{origin + stop, at, rule, run, point});
    } else if (statements != nullptr && statements->may_convert(stop) &&
               (lines.rule_next() || judge_plain_statement(text, stop, read_end, stop, registry).end == NOT_PLAIN)) {
      // The scan would take it through the token loop: converted here, it
      // costs the scan a copy. Its lines start no statement of the scan's.
      const std::size_t end = statements->convert(text, stop, read_end, origin);
      if (end != 0) {
        line = end;
        continue;
      }
    }

    // The statement there is not passed; the next line may start one that
    // is. The lines it spans up to where passing it stopped start none that
    // passes: passing from each would stop there again, having read the
    // same lines once more, each of them.
    std::size_t reached = lines.reached();
    if (reached != NOT_SIMPLE && reached > stop) {
      while (reached > stop && text[reached - 1] != '\n') --reached;
      if (reached > stop) {
        line = reached;
        continue;
      }
    }
    const void* newline = std::memchr(text + stop, '\n', to - stop);
    if (newline == nullptr) return;
    line = static_cast<std::size_t>(static_cast<const char*>(newline) - text) + 1;
  }
}
