// The rules a run is given with --rules NAME|FILE (and --no-standard), read
// and merged in order as `portun-rules build` merges rules files.
#pragma once

#include <string>
#include <vector>

#include "rule_text.h"

// The names of the sets that come with PORTUN; a file of such a name is
// given with a folder ("./standard"). The standard set is the standard
// tables themselves; the recommended one a file in the rules folder beside
// the programs.
inline constexpr const char* STANDARD_RULES = "standard";
inline constexpr const char* RECOMMENDED_RULES = "recommended";

// The file a --rules value stands for: the named set's file in the rules
// folder, or the value itself; empty for the standard set, which is built in
// (and for a named set when the programs' folder is unknown).
std::string rules_file_of(const std::string& value);

struct ChosenRules {
  bool standard_only = false;          // the standard tables, exactly
  std::vector<TextRule> rules;         // otherwise the merged set
  std::vector<std::string> faults;     // "FILE:LINE: what", "FILE: what"
  std::string faulty_value;            // the first value with a fault
};

// Starts from the standard rules unless `no_standard`, then merges each
// value's rules in order. Every fault of every value is kept; a value with
// a fault adds nothing.
ChosenRules choose_rules(const std::vector<const char*>& values, bool no_standard);

// The words that name the run's rules in the log: the values in order,
// separated by blanks, after "--no-standard" when it was given.
std::string rules_words(const std::vector<const char*>& values, bool no_standard);
