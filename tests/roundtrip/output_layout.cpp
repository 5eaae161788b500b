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
#include <optional>
#include <set>
#include <utility>

#include "conditional_balance.h"
#include "region_readings.h"

namespace {

using reading::Budget;
using reading::Choice;
using reading::Readings;
using reading::common_prefix;
using reading::is_spliced;
using reading::line_end_fill;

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
    while (!frames_.empty()) {
      if (frames_.size() == regions_.size() && settle_last(layout)) return true;
      Frame& frame = frames_.back();
      Choice choice{};
      if (!next_valid(frame, choice)) {
        failed_.insert({frames_.size() - 1, frame.at});
        frames_.pop_back();
        continue;
      }
      frame.choice = choice;
      const std::size_t next_at = input_after(frame, choice);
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

  // The last block: a complete run takes its first reading; a stopped run's
  // last block may read several ways, and the one that gives back the most
  // input is the converter's.
  bool settle_last(OutputLayout& layout) {
    Frame& frame = frames_.back();
    bool found = false;
    std::size_t best_at = 0;
    Choice choice{};
    while (next_valid(frame, choice)) {
      const std::size_t at = input_after(frame, choice);
      if (!found || at > best_at) {
        frame.choice = choice;
        best_at = at;
        found = true;
      }
      if (coverage_ == Coverage::whole_input) break;
    }
    if (found) fill(layout, best_at);
    return found;
  }

  bool next_valid(Frame& frame, Choice& choice) {
    while (frame.readings.next(choice))
      if (!require_balance_ || is_balanced(regions_[frames_.size() - 1], choice)) return true;
    return false;
  }

  // The input offset after the back frame's block and the plain text after it.
  std::size_t input_after(const Frame& frame, const Choice& choice) const {
    const Region& region = regions_[frames_.size() - 1];
    return frame.at + choice.unix_in + (region.end - region.begin - choice.tail_end);
  }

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

// The block before the first line that holds only the Win32 headers the
// conversions need: no UNIX text, then "#else", the three defines (each
// under #ifndef) and include lines, then "#endif".
std::optional<ParsedBlock> read_header_block(std::string_view output, const Region& region) {
  std::size_t at = region.begin;
  auto line_at = [&output](std::size_t from) {
    const std::size_t newline = output.find('\n', from);
    return newline == std::string_view::npos ? std::string_view{} : output.substr(from, newline + 1 - from);
  };
  if (line_at(at) != ELSE_LINE) return std::nullopt;
  at += ELSE_LINE.size();
  const std::size_t win32_begin = at;
  for (;;) {
    const std::string_view line = line_at(at);
    if (line.empty()) return std::nullopt;
    if (line == ENDIF_LINE) break;
    if (line.starts_with("#ifndef ")) {
      const std::string name(line.substr(8, line.size() - 9));
      const std::string_view define = line_at(at + line.size());
      const std::string_view endif = line_at(at + line.size() + define.size());
      if (define != "#define " + name + "\n" || endif != ENDIF_LINE) return std::nullopt;
      at += line.size() + define.size() + endif.size();
    } else if (line.starts_with("#include <") && line.ends_with(">\n")) {
      at += line.size();
    } else {
      return std::nullopt;
    }
  }
  return ParsedBlock{region.block_begin, region.begin, region.begin, win32_begin, at, at + ENDIF_LINE.size(),
                     0, 0, false, false};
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
  std::optional<ParsedBlock> headers;
  if (!regions.empty() && regions.front().block_begin == 0) {
    headers = read_header_block(output, regions.front());
    if (headers) regions.erase(regions.begin());
  }
  const std::size_t after_headers = headers ? headers->end : 0;
  if (regions.empty()) {
    std::string problem = parse_plain(input, output.substr(after_headers), coverage, layout);
    if (headers) layout.blocks.insert(layout.blocks.begin(), *headers);
    return problem;
  }

  const std::string_view leading = output.substr(after_headers, regions.front().block_begin - after_headers);
  if (!input.starts_with(leading))
    return describe_difference(input, output, 0, after_headers, "before the first block");
  LayoutSearch search(input, output, regions, coverage, true);
  if (search.run(leading.size(), layout)) {
    if (headers) layout.blocks.insert(layout.blocks.begin(), *headers);
    return {};
  }
  if (search.out_of_budget()) return "the output has too many ambiguous readings to decide";
  // No reading with nesting blocks: say why when one without exists.
  LayoutSearch loose(input, output, regions, coverage, false);
  if (loose.run(leading.size(), layout)) return describe_unbalanced_block(output, layout);
  const Region& region = regions[search.deepest()];
  return describe_difference(input, output, search.deepest_at(), region.begin,
                             "block at output line " + std::to_string(line_of(output, region.block_begin)));
}
