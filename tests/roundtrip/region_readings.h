// The readings of one stretch of a converted file: where the block's
// statement may end, where its tail may end, and which of those give the
// input back. Used by the output layout reader only.
#pragma once

#include <cstddef>
#include <string_view>

#include "output_layout.h"

namespace reading {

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

bool starts_with_at(std::string_view text, std::size_t at, std::string_view prefix);

// Length of the longest common prefix of a and b.
std::size_t common_prefix(std::string_view a, std::string_view b);

// Whether a backslash splices away the newline at `newline`: a directive
// after it would join the line before and be no directive.
bool is_spliced(std::string_view text, std::size_t newline);

// What the converter writes after a text that a directive must follow: one
// newline when the text has no line end of its own, two when that newline
// would itself be spliced away (the text ends in a backslash).
std::string_view line_end_fill(std::string_view text);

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

}  // namespace reading
