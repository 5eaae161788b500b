// The first look over the input: the rules' names and the include lines.
#include "first_look.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "c_bytes.h"
#include "deleted_header_names.h"
#include "platform.h"
#include "rule_registry.h"
#include "run_record.h"

namespace {

// Runs the input through a small state machine before the scan, to learn which headers the
// conversions will need and where they can go. Pieces may be of any size: common stretches are
// taken whole, the rest byte by byte, with the unfinished token kept in word_. Identifiers and
// include names are looked up under the includes passed so far, directive words set the line flags
// and the nesting depth, and the outcome gathers in the shared HeaderNeeds. finish must come last,
// since it closes the pending token and settles the place.
constexpr std::size_t LOOK_BLOCK = 64 * 1024;

// What a directive word does to the conditional nesting.
int depth_change(std::string_view word) {
  if (word == "if" || word == "ifdef" || word == "ifndef") return 1;
  if (word == "endif") return -1;
  return 0;
}

}  // namespace

FirstLook::FirstLook(const ConverterRun& run, HeaderNeeds& needs) : run_(run), needs_(needs) {}

void FirstLook::feed(const char* bytes, std::size_t size) {
  std::size_t i = 0;
  while (i < size) {
    // The two stretches most bytes of C are in, taken whole: an identifier
    // that ends inside the piece, and the inside of a block comment.
    if (state_ == State::code && is_identifier_byte(static_cast<unsigned char>(bytes[i]))) {
      std::size_t end = i + 1;
      while (end < size && is_identifier_byte(static_cast<unsigned char>(bytes[end]))) ++end;
      // An identifier that touches the end of the piece may go on in the next one, so it is left
      // to byte, which gathers it in word_.
      if (end < size) {
        line_start_ = false;
        identifier(std::string_view(bytes + i, end - i));
        previous_ = bytes[end - 1];
        i = end;
        continue;
      }
    } else if (state_ == State::block_comment) {
      const void* slash = std::memchr(bytes + i, '/', size - i);
      if (slash == nullptr) {
        previous_ = bytes[size - 1];
        return;
      }
      const auto at = static_cast<std::size_t>(static_cast<const char*>(slash) - bytes);
      // When the slash is the first byte looked at, previous_ already holds the byte before it, so
      // a star and slash split between two pieces still close the comment.
      previous_ = at > i ? bytes[at - 1] : previous_;
      i = at;
    }
    byte(bytes[i++]);
  }
}

void FirstLook::finish() {
  // Ends an identifier, directive word or header name standing at the very end of the input, so
  // that it is still looked up. This has to precede the choice of place, as that last token may be
  // the first include.
  byte('\n');
  needs_.place = include_seen_ ? HeaderPlace::include_line : HeaderPlace::first_line;
  needs_.looked_over = true;
}

void FirstLook::note_rule(const ConversionRule& rule, bool is_call_or_name) {
  if (is_call_or_name) converted_ = true;
  for (std::string_view need : rule_needs(*run_.registry, rule)) add_need(needs_.needed, need);
}

void FirstLook::end_identifier() {
  state_ = State::code;
  identifier(word_);
}

void FirstLook::identifier(std::string_view word) {
  if (conditional_line_) return;
  const RuleRegistry& registry = *run_.registry;
  if (identifier_may_have_rule(registry, word.data(), word.size())) {
    // Called or not, member or not: the scan knows, the look takes both.
    for (const std::uint32_t mask : {CALL_RULE_KINDS, NAME_RULE_KINDS, TAG_RULE_KINDS}) {
      const ConversionRule* rule = rule_lookup_after(registry, included_, mask, word.data(), word.size());
      if (rule != nullptr) note_rule(*rule, true);
    }
  }
  if (watched_filter_.empty()) return;
  const IdentifierFilterProbe probe = identifier_filter_probe(word.data(), word.size());
  // A missing bit proves that the word is not watched; all bits set may be chance, so the map
  // decides.
  if ((watched_filter_[probe.word] & probe.bits) != probe.bits) return;
  if (const auto watched = watched_names_.find(std::string(word)); watched != watched_names_.end())
    needs_.named_deleted.insert(watched->second);
}

void FirstLook::end_directive_word() {
  state_ = State::code;
  const int change = depth_change(word_);
  if (change != 0 || is_conditional_word(word_.data(), word_.size())) conditional_line_ = true;
  if (change > 0) ++depth_;
  // A stray #endif leaves the depth at 0; below it, later includes would not count as outside
  // every conditional.
  if (change < 0 && depth_ > 0) --depth_;
  include_line_ = word_ == "include" || word_ == "include_next" || word_ == "import";
}

void FirstLook::watch_names_of(const std::string& header) {
  std::string_view names = deleted_header_names(header);
  while (!names.empty()) {
    // For the last name find gives npos, which min turns into the remaining length, and the cap on
    // remove_prefix then empties the view. With "DIR dirent" blank is 3, then 6.
    const std::size_t blank = std::min(names.find(' '), names.size());
    const std::string_view name = names.substr(0, blank);
    watched_names_.emplace(name, header);
    if (watched_filter_.empty()) watched_filter_.resize(IDENTIFIER_FILTER_WORDS);
    const IdentifierFilterProbe probe = identifier_filter_probe(name.data(), name.size());
    watched_filter_[probe.word] |= probe.bits;
    names.remove_prefix(std::min(blank + 1, names.size()));
  }
}

void FirstLook::end_header_name() {
  state_ = State::code;
  include_line_ = false;
  const RuleRegistry& registry = *run_.registry;
  // Looked up before the header joins included_, so that an include does not satisfy its own
  // after-including clause.
  const ConversionRule* rule =
      rule_lookup_after(registry, included_, include_rule_kinds(quote_), word_.data(), word_.size());
  std::string kept = word_;  // the header the Win32 text still includes
  if (rule != nullptr) {
    note_rule(*rule, false);
    if ((rule->kind & HEADER_DELETE) != 0 && rule_needs(registry, *rule).empty()) watch_names_of(word_);
    if ((rule->kind & HEADER_CONVERT) != 0)
      kept = rule->replacement != nullptr ? rule->replacement : "";
    else if ((rule->kind & SHOULD_BE_MODIFIED) == 0)
      kept.clear();
  }
  included_.insert(word_);
  // An include inside a conditional may not be compiled, and one after a conversion comes too late
  // for the headers. Neither counts as the place or as included on Win32, though included_ has
  // taken both.
  if (depth_ != 0 || converted_) return;
  include_seen_ = true;
  if (!kept.empty()) needs_.win32_included.insert(kept);
}

void FirstLook::byte(char c) {
  switch (state_) {
    case State::identifier:
      if (is_identifier_byte(static_cast<unsigned char>(c))) {
        word_.push_back(c);
        return;
      }
      end_identifier();
      break;
    case State::directive_word:
      if (is_identifier_byte(static_cast<unsigned char>(c))) {
        word_.push_back(c);
        return;
      }
      if (word_.empty() && is_blank_byte(static_cast<unsigned char>(c))) return;
      end_directive_word();
      break;
    case State::header_name:
      if (c == quote_ || c == '\n') {
        end_header_name();
        if (c == '\n') break;
        previous_ = c;
        return;
      }
      word_.push_back(c);
      return;
    case State::literal:
      if (c == '\n') {
        state_ = State::code;  // a broken literal: the scan stops there anyway
        break;
      }
      if (c == quote_ && previous_ != '\\') state_ = State::code;
      // An escaped backslash is stored as 0, so that it does not escape what follows: after two
      // backslashes a quote closes the literal, after one it does not.
      previous_ = c == '\\' && previous_ == '\\' ? 0 : c;
      return;
    case State::block_comment:
      if (c == '/' && previous_ == '*') {
        state_ = State::code;
        // Forgets the closing slash; otherwise a slash or star right after the comment would pair
        // with it and open another.
        previous_ = 0;
        return;
      }
      previous_ = c;
      return;
    case State::line_comment:
      if (c == '\n' && previous_ != '\\') {
        state_ = State::code;
        break;
      }
      if (c != '\r') previous_ = c;
      return;
    case State::code:
      break;
  }
  // Code.
  if (c == '\n') {
    // After a backslash the logical line goes on: the flags of a directive line stay, and a #
    // opening the next physical line starts no directive.
    if (previous_ != '\\') {
      conditional_line_ = include_line_ = false;
      line_start_ = true;
    }
    previous_ = c;
    return;
  }
  if (c == '\r') return;
  if (is_blank_byte(static_cast<unsigned char>(c))) {
    previous_ = c;
    return;
  }
  const bool at_line_start = line_start_;
  line_start_ = false;
  if (c == '#' && at_line_start) {
    state_ = State::directive_word;
    word_.clear();
  } else if (c == '*' && previous_ == '/') {
    state_ = State::block_comment;
    // Keeps the opening star out of previous_, so that a slash right after it does not close the
    // comment.
    c = 0;
  } else if (c == '/' && previous_ == '/') {
    state_ = State::line_comment;
    c = 0;
  } else if (include_line_ && (c == '<' || c == '"')) {
    state_ = State::header_name;
    quote_ = c == '<' ? '>' : '"';
    word_.clear();
  } else if (c == '"' || c == '\'') {
    state_ = State::literal;
    quote_ = c;
    c = 0;
  } else if (is_identifier_byte(static_cast<unsigned char>(c))) {
    state_ = State::identifier;
    word_.assign(1, c);
  }
  previous_ = c;
}

bool look_over_input(const ConverterRun& run, HeaderNeeds& needs) {
  std::uint64_t size = 0;
  if (!platform::regular_file_size(run.input, size)) return false;
  FirstLook look(run, needs);
  char block[LOOK_BLOCK];
  for (;;) {
    const std::size_t got = std::fread(block, 1, sizeof block, run.input);
    look.feed(block, got);
    // A short read is the end or an error. An input of exactly 131072 bytes takes two full reads
    // and a third of 0 bytes, which feed passes over.
    if (got < sizeof block) break;
  }
  look.finish();
  std::clearerr(run.input);
  std::rewind(run.input);
  return true;
}
