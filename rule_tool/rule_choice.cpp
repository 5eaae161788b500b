// Reading the rules a run is given.
#include "rule_choice.h"

#include <utility>

#include "platform.h"
#include "rule_set.h"

namespace {

// Far above any rule set (the recommended one is a few hundred kilobytes),
// and a bound on what a wrong name could make the run read.
constexpr std::size_t LARGEST_RULES_FILE = std::size_t{64} << 20;

std::string read_fault(const std::string& file, platform::ReadStatus status) {
  switch (status) {
    case platform::ReadStatus::missing: return file + ": no such file";
    case platform::ReadStatus::not_regular: return file + ": not a regular file";
    case platform::ReadStatus::too_large: return file + ": larger than 64 MiB";
    default: return file + ": cannot be read";
  }
}

}  // namespace

std::string rules_file_of(const std::string& value) {
  if (value == STANDARD_RULES) return {};
  if (value == RECOMMENDED_RULES) {
    const std::string folder = platform::installed_file(PORTUN_NAMED_RULES_FOLDER);
    return folder.empty() ? std::string() : folder + platform::DIRECTORY_SEPARATOR + RECOMMENDED_RULES + ".rules";
  }
  return value;
}

bool rules_exactly_standard(const std::vector<const char*>& values, bool no_standard) {
  if (no_standard) return false;
  for (const char* value : values)
    if (std::string(value) != STANDARD_RULES) return false;
  return true;
}

ChosenRules choose_rules(const std::vector<const char*>& values, bool no_standard) {
  ChosenRules chosen;
  chosen.standard_only = rules_exactly_standard(values, no_standard);
  if (chosen.standard_only) return chosen;
  // Every file read first, so that the set is sized once: growing it past
  // the standard rules would move them all and map a second block.
  struct ValueText {
    std::string file;
    std::string text;
    platform::ReadStatus status = platform::ReadStatus::ok;
  };
  std::vector<ValueText> texts(values.size());
  std::size_t lines = 0;
  std::size_t standard_count = 0;
  for (std::size_t v = 0; v < values.size(); ++v) {
    if (std::string(values[v]) == STANDARD_RULES) {
      ++standard_count;
      continue;
    }
    ValueText& read = texts[v];
    read.file = rules_file_of(values[v]);
    read.status = read.file.empty() ? platform::ReadStatus::missing
                                    : platform::read_regular_file(read.file, LARGEST_RULES_FILE, read.text);
    if (read.status == platform::ReadStatus::ok) lines += rules_lines(read.text);
  }
  if (!no_standard) ++standard_count;
  chosen.rules.rules.reserve(standard_rule_count() * standard_count + lines);
  if (!no_standard) append_standard_records(chosen.rules);
  for (std::size_t v = 0; v < values.size(); ++v) {
    const char* value = values[v];
    const std::size_t faults_before = chosen.faults.size();
    // Read onto the end of the set and merged there: no copy of thousands
    // of rules at every start.
    const std::size_t first_added = chosen.rules.rules.size();
    if (std::string(value) == STANDARD_RULES) {
      append_standard_records(chosen.rules);
    } else {
      ValueText& read = texts[v];
      if (read.status != platform::ReadStatus::ok) {
        chosen.faults.push_back(read_fault(read.file.empty() ? std::string(value) : read.file, read.status));
      } else {
        std::vector<RuleError> errors;
        parse_rules(read.text, read.file, chosen.rules, errors);
        for (const RuleError& error : errors) chosen.faults.push_back(error_line(error));
      }
      std::string().swap(read.text);
    }
    if (chosen.faults.size() != faults_before) {
      drop_records_from(chosen.rules, first_added);
      if (chosen.faulty_value.empty()) chosen.faulty_value = value;
      continue;
    }
    merge_added_records(chosen.rules, first_added);
  }
  return chosen;
}

std::string rules_words(const std::vector<const char*>& values, bool no_standard) {
  std::string words = no_standard ? "--no-standard" : "";
  for (const char* value : values) {
    if (!words.empty()) words += ' ';
    words += value;
  }
  return words;
}
