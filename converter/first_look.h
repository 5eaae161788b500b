// The first look over a regular input, for a run whose rules carry
// clauses: which headers the conversions will need, where they can go, and
// which names of deleted headers the file uses after including them, before the scan writes its
// first line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "header_needs.h"

struct ConverterRun;

// Reads bytes of C in pieces of any size and keeps in `needs` what a scan
// that applies every rule a name could have would need. It takes more
// than the scan applies (a name standing as a member, a declared name), never
// less, so that the scan finds each header it needs already known.
class FirstLook {
 public:
  FirstLook(const ConverterRun& run, HeaderNeeds& needs);
  void feed(const char* bytes, std::size_t size);
  // At the end of the input.
  void finish();

 private:
  enum class State { code, line_comment, block_comment, literal, identifier, directive_word, header_name };
  void byte(char c);
  void end_identifier();
  void identifier(std::string_view word);
  void end_directive_word();
  void end_header_name();
  void note_rule(const ConversionRule& rule, bool is_call_or_name);
  // From the include of a header deleted without a replacement on: its
  // names, each mapped to the header.
  void watch_names_of(const std::string& header);

  const ConverterRun& run_;
  HeaderNeeds& needs_;
  State state_ = State::code;
  std::string word_;
  char quote_ = 0;
  char previous_ = 0;  // the byte before, for escapes and comment ends
  bool line_start_ = true;     // only blanks since the newline
  bool conditional_line_ = false;  // on a #if-like line: its names are never converted
  bool include_line_ = false;
  bool include_seen_ = false;  // an include outside every conditional seen
  bool converted_ = false;     // a name with a rule seen before that
  int depth_ = 0;
  std::unordered_map<std::string, std::string> watched_names_;
  // The registry's kind of filter over those names: most identifiers are
  // turned away without hashing.
  std::vector<std::uint64_t> watched_filter_;
  // The includes passed so far, for the after-including clause; the scan
  // keeps its own.
  std::set<std::string, std::less<>> included_;
};

// Looks the run's input over when it is a regular file, then puts it back
// at its start; true when it did. A read error is left to the scan, which
// meets it too.
bool look_over_input(const ConverterRun& run, HeaderNeeds& needs);
