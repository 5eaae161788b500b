// Reading a converted file as input text plus blocks.
//
// The define name occurs nowhere in the input, so every "#ifndef NAME" line
// at a line start opens a block, and the text from it to the next block is
// the block's statement, its "#else"/"#endif" tail and then plain input. The
// statement and the plain text are known from the input; only where the
// statement ends and where the tail ends are open, since both may hold lines
// that read "#else" or "#endif" themselves (argument lists across
// directives, comments). The reading tries the shortest statement and the
// shortest tail first and backs up when a later block cannot follow; failed
// (block, input offset) pairs are remembered, so no state is tried twice.
#include "output_layout.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "conditional_balance.h"

namespace {

// Bounds the backtracking on hostile outputs; ordinary outputs spend about
// their own length once.
class Budget {
 public:
  explicit Budget(std::size_t bytes) : left_(bytes) {}
  bool spend(std::size_t bytes) {
    if (bytes > left_) {
      left_ = 0;
      exhausted_ = true;
      return false;
    }
    left_ -= bytes;
    return true;
  }
  bool exhausted() const { return exhausted_; }

 private:
  std::size_t left_;
  bool exhausted_ = false;
};

bool starts_with_at(std::string_view text, std::size_t at, std::string_view prefix) {
  return at <= text.size() && text.substr(at).starts_with(prefix);
}

std::size_t common_prefix(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i + 64 <= n && std::memcmp(a.data() + i, b.data() + i, 64) == 0) i += 64;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// A last newline that a backslash splices away leaves the line without an
// end of its own.
bool ends_in_splice(std::string_view text) { return text.ends_with("\\\n") || text.ends_with("\\\r\n"); }

// Whether a backslash splices away the newline at `newline`: a directive
// after it would join the line before and be no directive.
bool is_spliced(std::string_view text, std::size_t newline) {
  return (newline >= 1 && text[newline - 1] == '\\') ||
         (newline >= 2 && text[newline - 1] == '\r' && text[newline - 2] == '\\');
}

bool has_line_end(std::string_view text) { return text.ends_with('\n') && !ends_in_splice(text); }

// What the converter writes after a text that a directive must follow: one
// newline when the text has no line end of its own, two when that newline
// would itself be spliced away (the text ends in a backslash).
std::string_view line_end_fill(std::string_view text) {
  if (text.empty() || has_line_end(text)) return {};
  if (ends_in_splice(text) || !(text.ends_with('\\') || text.ends_with("\\\r"))) return "\n";
  return "\n\n";
}

std::size_t line_of(std::string_view text, std::size_t position) {
  std::size_t lines = 1;
  for (std::size_t i = 0; i < position && i < text.size(); ++i) lines += text[i] == '\n';
  return lines;
}

// Output text after one block's "#ifndef" line, up to the next block.
struct Region {
  std::size_t block_begin;  // the block's first byte (its comment text)
  std::size_t begin, end;   // after the "#ifndef" line, up to the next block's first byte
};

// One reading of a region: statement, tail, then plain text.
struct Choice {
  std::size_t unix_out;  // statement bytes in the region (an added newline included)
  std::size_t unix_in;   // statement bytes in the input
  std::size_t tail_end;  // region offset just past the tail's "#endif\n"
  bool deleted;
  bool newline_added;
};

// Enumerates the readings of one region at one input offset, shortest
// statement first, and for each the shortest tail first.
class Readings {
 public:
  Readings(std::string_view region, std::string_view input, std::size_t at, bool last, Coverage coverage,
           Budget& budget)
      : region_(region), input_(input), at_(at), last_(last), coverage_(coverage), budget_(budget) {
    const std::string_view rest = input.substr(std::min(at, input.size()));
    budget_.spend(std::min(region.size(), rest.size()));
    matched_ = common_prefix(region, rest);
    // The input's last line had no line end and was converted: the converter
    // ended it in the block.
    fill_ = line_end_fill(rest);
    tail_after_added_newline_ = coverage == Coverage::whole_input && last && matched_ == rest.size() &&
                                !fill_.empty() && starts_with_at(region, matched_, fill_);
  }

  bool next(Choice& choice) {
    for (;;) {
      if (has_statement_ && next_tail(choice)) return true;
      if (!next_statement()) return false;
    }
  }

 private:
  // Moves to the next place where the statement may end: after a newline
  // the input and the region share, where "#else" or "#endif" follows.
  bool next_statement() {
    has_statement_ = false;
    while (scan_ < matched_) {
      const std::size_t newline = region_.find('\n', scan_);
      if (newline == std::string_view::npos || newline >= matched_) {
        scan_ = matched_;
        break;
      }
      scan_ = newline + 1;
      if (!is_spliced(region_, newline) && open_tail(scan_, scan_, false)) return true;
    }
    if (tail_after_added_newline_) {
      tail_after_added_newline_ = false;
      return open_tail(matched_ + fill_.size(), matched_, true);
    }
    return false;
  }

  bool open_tail(std::size_t unix_out, std::size_t unix_in, bool newline_added) {
    statement_ = Choice{unix_out, unix_in, 0, false, newline_added};
    delete_pending_ = starts_with_at(region_, unix_out, ENDIF_LINE);
    else_scan_ = starts_with_at(region_, unix_out, ELSE_LINE) ? unix_out + ELSE_LINE.size() : std::string_view::npos;
    has_statement_ = delete_pending_ || else_scan_ != std::string_view::npos;
    return has_statement_;
  }

  bool next_tail(Choice& choice) {
    if (delete_pending_) {
      delete_pending_ = false;
      if (accept(statement_.unix_out + ENDIF_LINE.size(), true, choice)) return true;
    }
    // The converted text is not empty and ends with a newline, so the
    // closing "#endif" stands at the start of a later line.
    while (else_scan_ != std::string_view::npos) {
      const std::size_t newline = region_.find("\n#endif\n", else_scan_);
      if (newline == std::string_view::npos) {
        else_scan_ = std::string_view::npos;
        break;
      }
      else_scan_ = newline + 1;
      if (!is_spliced(region_, newline) && accept(newline + 1 + ENDIF_LINE.size(), false, choice)) return true;
    }
    return false;
  }

  // Whether the plain text after the tail is the input that follows the
  // statement, and, for the last block, the rest the coverage asks for.
  bool accept(std::size_t tail_end, bool deleted, Choice& choice) {
    const std::string_view plain = region_.substr(tail_end);
    if (statement_.newline_added && !plain.empty()) return false;
    const std::size_t from = at_ + statement_.unix_in;
    if (from + plain.size() > input_.size()) return false;
    const std::size_t same = common_prefix(plain, input_.substr(from, plain.size()));
    if (!budget_.spend(same + 1) || same != plain.size()) return false;
    if (last_ && coverage_ == Coverage::whole_input && from + plain.size() != input_.size()) return false;
    choice = statement_;
    choice.tail_end = tail_end;
    choice.deleted = deleted;
    return true;
  }

  std::string_view region_;
  std::string_view input_;
  std::size_t at_;
  bool last_;
  Coverage coverage_;
  Budget& budget_;
  std::size_t matched_ = 0;
  std::size_t scan_ = 0;
  std::string_view fill_;
  bool tail_after_added_newline_ = false;
  bool has_statement_ = false;
  Choice statement_{};
  bool delete_pending_ = false;
  std::size_t else_scan_ = std::string_view::npos;
};

// Finds every block's "#ifndef" line and checks the comment text before it.
std::string find_regions(std::string_view output, const BlockSyntax& syntax, std::vector<Region>& regions) {
  const std::string opening = block_opening(syntax);
  const std::string prefix = block_prefix(syntax);
  std::size_t earliest = 0;
  for (std::size_t at = output.find(opening); at != std::string_view::npos; at = output.find(opening, at + 1)) {
    if (at != 0 && output[at - 1] != '\n') continue;  // not a directive; the text comparison rejects it
    const std::size_t begin = at - std::min(at, prefix.size());
    if (at < earliest + prefix.size() || output.compare(begin, prefix.size(), prefix) != 0 ||
        (begin != 0 && output[begin - 1] != '\n'))
      return "block at output line " + std::to_string(line_of(output, at)) + " lacks the comment text before it";
    if ((begin != 0 && is_spliced(output, begin - 1)) || (at != 0 && is_spliced(output, at - 1)))
      return "block at output line " + std::to_string(line_of(output, at)) + " is spliced onto the line before it";
    if (!regions.empty()) regions.back().end = begin;
    regions.push_back(Region{begin, at + opening.size(), output.size()});
    earliest = at + opening.size();
  }
  return {};
}

std::string describe_difference(std::string_view input, std::string_view output, std::size_t input_at,
                                std::size_t output_at, std::string_view where) {
  const std::size_t same = common_prefix(input.substr(input_at), output.substr(output_at));
  return std::string(where) + ": output line " + std::to_string(line_of(output, output_at + same)) +
         " differs from input line " + std::to_string(line_of(input, input_at + same));
}

// The search over all regions. Returns false when no reading covers them.
// With balance required, a reading is valid only when each block's own
// directives nest inside its UNIX text and inside its converted text.
class LayoutSearch {
 public:
  LayoutSearch(std::string_view input, std::string_view output, const std::vector<Region>& regions,
               Coverage coverage, bool require_balance)
      : input_(input), output_(output), regions_(regions), coverage_(coverage), require_balance_(require_balance),
        budget_(16 * (input.size() + output.size()) + (1u << 20)) {}

  bool run(std::size_t start, OutputLayout& layout) {
    push(0, start);
    // A stopped run's last block may read several ways; the one that gives
    // back the most input is the converter's.
    bool found_last = false;
    Choice best{};
    std::size_t best_at = 0;
    while (!frames_.empty()) {
      Frame& frame = frames_.back();
      const bool last = frames_.size() == regions_.size();
      Choice choice{};
      if (!frame.readings.next(choice)) {
        if (last && found_last) {
          frame.choice = best;
          fill(layout, best_at);
          return true;
        }
        failed_.insert({frames_.size() - 1, frame.at});
        frames_.pop_back();
        continue;
      }
      if (require_balance_ && !is_balanced(regions_[frames_.size() - 1], choice)) continue;
      frame.choice = choice;
      const Region& region = regions_[frames_.size() - 1];
      const std::size_t next_at = frame.at + choice.unix_in + (region.end - region.begin - choice.tail_end);
      if (last && coverage_ == Coverage::whole_input) {
        fill(layout, next_at);
        return true;
      }
      if (last) {
        if (!found_last || next_at > best_at) {
          best = choice;
          best_at = next_at;
        }
        found_last = true;
        continue;
      }
      if (failed_.count({frames_.size(), next_at}) == 0) push(frames_.size(), next_at);
    }
    return false;
  }

  bool out_of_budget() const { return budget_.exhausted(); }
  std::size_t deepest() const { return deepest_; }
  std::size_t deepest_at() const { return deepest_at_; }

 private:
  struct Frame {
    std::size_t at;
    Readings readings;
    Choice choice;
  };

  bool is_balanced(const Region& region, const Choice& choice) {
    const std::string_view text = output_.substr(region.begin, region.end - region.begin);
    budget_.spend(choice.tail_end);
    if (!check_conditional_balance(text.substr(0, choice.unix_out)).empty()) return false;
    if (choice.deleted) return true;
    const std::size_t converted = choice.unix_out + ELSE_LINE.size();
    return check_conditional_balance(text.substr(converted, choice.tail_end - ENDIF_LINE.size() - converted)).empty();
  }

  void push(std::size_t index, std::size_t at) {
    const Region& region = regions_[index];
    frames_.push_back(Frame{at,
                            Readings(output_.substr(region.begin, region.end - region.begin), input_, at,
                                     index + 1 == regions_.size(), coverage_, budget_),
                            Choice{}});
    if (index >= deepest_) {
      deepest_ = index;
      deepest_at_ = at;
    }
  }

  void fill(OutputLayout& layout, std::size_t covered) const {
    layout.blocks.clear();
    layout.blocks.reserve(frames_.size());
    for (std::size_t i = 0; i < frames_.size(); ++i) {
      const Region& region = regions_[i];
      const Choice& choice = frames_[i].choice;
      ParsedBlock block{};
      block.begin = region.block_begin;
      block.unix_begin = region.begin;
      block.unix_end = region.begin + choice.unix_out;
      block.end = region.begin + choice.tail_end;
      block.win32_begin = choice.deleted ? block.unix_end : block.unix_end + ELSE_LINE.size();
      block.win32_end = choice.deleted ? block.unix_end : block.end - ENDIF_LINE.size();
      block.input_begin = frames_[i].at;
      block.input_end = frames_[i].at + choice.unix_in;
      block.deleted = choice.deleted;
      block.newline_added = choice.newline_added;
      layout.blocks.push_back(block);
    }
    layout.input_covered = covered;
  }

  std::string_view input_;
  std::string_view output_;
  const std::vector<Region>& regions_;
  Coverage coverage_;
  bool require_balance_;
  Budget budget_;
  std::vector<Frame> frames_;
  std::set<std::pair<std::size_t, std::size_t>> failed_;
  std::size_t deepest_ = 0;
  std::size_t deepest_at_ = 0;
};

// The first block of a reading whose own directives do not nest.
std::string describe_unbalanced_block(std::string_view output, const OutputLayout& layout) {
  for (const ParsedBlock& block : layout.blocks) {
    const std::string where = "block at output line " + std::to_string(line_of(output, block.begin));
    if (std::string p = check_conditional_balance(output.substr(block.unix_begin, block.unix_end - block.unix_begin));
        !p.empty())
      return where + ", UNIX text: " + p;
    if (std::string p =
            check_conditional_balance(output.substr(block.win32_begin, block.win32_end - block.win32_begin));
        !p.empty())
      return where + ", converted text: " + p;
  }
  return "a block's directives do not nest";
}

std::string parse_plain(std::string_view input, std::string_view output, Coverage coverage, OutputLayout& layout) {
  const bool matches = coverage == Coverage::whole_input ? output == input : input.starts_with(output);
  if (!matches) return describe_difference(input, output, 0, 0, "no block");
  layout.input_covered = output.size();
  return {};
}

}  // namespace

std::string block_prefix(const BlockSyntax& syntax) {
  if (!syntax.comment || syntax.comment->empty()) return {};
  return std::string(*syntax.comment) + std::string(line_end_fill(*syntax.comment));
}

std::string block_opening(const BlockSyntax& syntax) {
  return "#ifndef " + std::string(syntax.define_name) + "\n";
}

std::string parse_output(std::string_view input, std::string_view output, const BlockSyntax& syntax,
                         Coverage coverage, OutputLayout& layout) {
  layout = OutputLayout{};
  if (syntax.define_name.empty() || input.find(syntax.define_name) != std::string_view::npos)
    return "the define name must not occur in the input";
  std::vector<Region> regions;
  if (std::string problem = find_regions(output, syntax, regions); !problem.empty()) return problem;
  if (coverage == Coverage::statement_prefix && !output.empty() && output.back() != '\n')
    return "the output of a stopped run ends inside a line";
  if (regions.empty()) return parse_plain(input, output, coverage, layout);

  const std::string_view leading = output.substr(0, regions.front().block_begin);
  if (!input.starts_with(leading)) return describe_difference(input, output, 0, 0, "before the first block");
  LayoutSearch search(input, output, regions, coverage, true);
  if (search.run(leading.size(), layout)) return {};
  if (search.out_of_budget()) return "the output has too many ambiguous readings to decide";
  // No reading with nesting blocks: say why when one without exists.
  LayoutSearch loose(input, output, regions, coverage, false);
  if (loose.run(leading.size(), layout)) return describe_unbalanced_block(output, layout);
  const Region& region = regions[search.deepest()];
  return describe_difference(input, output, search.deepest_at(), region.begin,
                             "block at output line " + std::to_string(line_of(output, region.block_begin)));
}
