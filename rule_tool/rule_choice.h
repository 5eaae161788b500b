// The rules a run is given with --rules NAME|FILE (and --no-standard), read
// and merged in order as `portun-rules build` merges rules files.
#pragma once

#include <string>
#include <vector>

#include "rule_records.h"
#include "rule_text.h"
#include "run_options.h"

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
  RuleRecords rules;                   // otherwise the merged set
  std::vector<std::string> faults;     // "FILE:LINE: what", "FILE: what"
  std::string faulty_value;            // the first value with a fault
};

// Whether the rules are exactly the standard ones: no value but
// "standard" (none at all too), and no --no-standard.
bool rules_exactly_standard(const std::vector<const char*>& values, bool no_standard);

// Whether the run leaves the program's own names alone: an own-names file
// was given and the rules are not exactly the standard ones, whose
// behaviour and bytes stay as they are.
inline bool own_names_apply(const RunOptions& options) {
  return options.own_names != nullptr && !rules_exactly_standard(options.rules, options.no_standard);
}

// Starts from the standard rules unless `no_standard`, then merges each
// value's rules in order. Every fault of every value is kept; a value with
// a fault adds nothing.
ChosenRules choose_rules(const std::vector<const char*>& values, bool no_standard);

// The words that name the run's rules in the log: the values in order,
// separated by blanks, after "--no-standard" when it was given.
std::string rules_words(const std::vector<const char*>& values, bool no_standard);
