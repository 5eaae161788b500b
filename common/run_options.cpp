// Parser of the shared command line; every argument is examined even after an error.
#include "run_options.h"

#include <cctype>
#include <cstring>

#include "platform.h"

namespace {

// Compares byte for byte, so "A.C" and "a.c" are two names. Neither argument may be null.
bool is_same_name(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// Stores one positional argument; false when it must be refused.
bool store_positional(RunOptions& options, int& stored, const char* arg) {
  // `stored` counts the names kept so far and so picks the field for the next one. A refused name
  // leaves it unchanged, and the following argument is tried for the same field.
  switch (stored) {
    case 0:
      options.insrcname = arg;
      break;
    case 1:
      if (is_same_name(arg, options.insrcname)) return false;
      options.outsrcname = arg;
      break;
    case 2:
      if (is_same_name(arg, options.insrcname) || is_same_name(arg, options.outsrcname)) return false;
      options.logname = arg;
      break;
    default:
      return false;
  }
  ++stored;
  return true;
}

// A line end in a name would start a line of its own wherever the name is
// written, and the log would hold records no program wrote.
bool holds_line_end(const char* name) { return name != nullptr && std::strpbrk(name, "\n\r") != nullptr; }

// The define name is left out, being no file name. Options not given are null, which
// holds_line_end answers with false.
bool file_names_hold_line_end(const RunOptions& options) {
  for (const char* name : {options.insrcname, options.outsrcname, options.logname, options.commentfile,
                           options.histfile, options.nkfabspath, options.tempoutname, options.own_names})
    if (holds_line_end(name)) return true;
  for (const char* name : options.rules)
    if (holds_line_end(name)) return true;
  return false;
}

constexpr const char* RULES_OPTION = "--rules";
constexpr const char* NO_STANDARD_OPTION = "--no-standard";
constexpr const char* OWN_NAMES_OPTION = "--own-names";

// The value of `option` at argv[i]: after its '=', or the next argument
// (moving `i` onto it). Null when argv[i] is not that option; "" when the
// value is missing.
const char* long_option_value(const char* option, int& i, int argc, const char* const* argv) {
  const char* arg = argv[i];
  // Equal up to `length` means `arg` is at least that long, so arg[length] can be read. For
  // "--rulesx" it is 'x', neither '=' nor the end, and the argument is not this option. For
  // "--rules=" the result is the empty rest of the text.
  const std::size_t length = std::strlen(option);
  if (std::strncmp(arg, option, length) != 0) return nullptr;
  if (arg[length] == '=') return arg + length + 1;
  if (arg[length] != '\0') return nullptr;
  // The next argument is the value whatever it looks like: "--rules -f" gives "-f".
  if (i + 1 < argc) return argv[++i];
  return "";
}

}  // namespace

PipelineOption take_pipeline_option(RunOptions& options, int& i, int argc, const char* const* argv) {
  const char* arg = argv[i];
  // Only a dash and exactly one more character pass: "-" and "-fm" do not. The tests run left to
  // right, so none reads past the terminator.
  if (arg[0] != '-' || arg[1] == '\0' || arg[2] != '\0') return PipelineOption::not_one;
  // The C locale's tolower: option letters are ASCII.
  const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(arg[1])));
  // The flags return from inside the switch; whatever leaves it has set this pointer and still
  // needs a value.
  const char** value_field = nullptr;
  switch (letter) {
    case 'd': value_field = &options.defname; break;
    case 'c': value_field = &options.commentfile; break;
    case 'h': value_field = &options.histfile; break;
    case 'k': value_field = &options.nkfabspath; break;
    case 'f': options.convertio = 1; return PipelineOption::taken;
    case 'm': options.convertmem = 1; return PipelineOption::taken;
    case 'z': options.showstaff = 1; return PipelineOption::taken;
    default: return PipelineOption::not_one;
  }
  // Here `i` and the field are still untouched. A value may start with a dash ("-d -f" sets
  // defname to "-f"), and a repeated option overwrites the earlier value.
  if (i + 1 >= argc) return PipelineOption::value_missing;
  *value_field = argv[++i];
  return PipelineOption::taken;
}

LongOption take_long_option(RunOptions& options, int& i, int argc, const char* const* argv) {
  const char* arg = argv[i];
  // Compared whole, so "--no-standard=x" ends as not_one.
  if (std::strcmp(arg, NO_STANDARD_OPTION) == 0) {
    options.no_standard = true;
    return LongOption::taken;
  }
  // A null result leaves `i` where it was, so the same argument can then be tried as --rules.
  if (const char* value = long_option_value(OWN_NAMES_OPTION, i, argc, argv)) {
    // own_names holds one file, so a second one is refused, while each --rules adds to a list.
    if (*value == '\0' || options.own_names != nullptr) return LongOption::value_missing;
    options.own_names = value;
    return LongOption::taken;
  }
  const char* value = long_option_value(RULES_OPTION, i, argc, argv);
  if (value == nullptr) return LongOption::not_one;
  if (*value == '\0') return LongOption::value_missing;
  options.rules.push_back(value);
  return LongOption::taken;
}

int parse_run_options(RunOptions& options, int argc, const char* const* argv) {
  // Clears what an earlier parse left, the rules list included.
  options = RunOptions{};
  options.defname = "WIN32";
  int stored = 0;
  // Remembered instead of returned at once, so the later arguments still fill their fields.
  bool refused = false;
  int first = 1;
  for (; first < argc; ++first) {
    const LongOption taken = take_long_option(options, first, argc, argv);
    if (taken == LongOption::not_one) break;
    // Ends the parse at once, with the short options and file names unread.
    if (taken == LongOption::value_missing) return 0;
  }
  for (int i = first; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] != '-') {
      if (!store_positional(options, stored, arg)) refused = true;
      continue;
    }
    if (arg[1] == '\0' || arg[2] != '\0') {
      refused = true;
      continue;
    }
    // Setting bit 0x20 turns 'T' (0x54) into 't' (0x74). This option is read here because
    // take_pipeline_option, which portun-tree shares, does not know it.
    if ((arg[1] | 0x20) == 't') {
      if (i + 1 >= argc) {
        refused = true;
        break;
      }
      options.tempoutname = argv[++i];
      continue;
    }
    const PipelineOption taken = take_pipeline_option(options, i, argc, argv);
    if (taken == PipelineOption::not_one) refused = true;
    if (taken == PipelineOption::value_missing) {
      refused = true;
      break;
    }
  }
  return stored == 3 && !refused && !file_names_hold_line_end(options) ? 1 : 0;
}

namespace {

// A file the run only reads must not be one it writes: `name` absent, or
// neither spelled as the output or the log nor the same file as either.
bool is_read_only_name(const char* name, const RunOptions& options) {
  // The output and log names must be set once `name` is, since they are compared as text.
  if (name == nullptr) return true;
  for (const char* written : {options.outsrcname, options.logname})
    if (is_same_name(name, written) || platform::names_same_file(name, written)) return false;
  return true;
}

}  // namespace

bool names_distinct_files(const RunOptions& options) {
  return !platform::names_same_file(options.insrcname, options.outsrcname) &&
         !platform::names_same_file(options.insrcname, options.logname) &&
         !platform::names_same_file(options.outsrcname, options.logname) &&
         is_read_only_name(options.commentfile, options);
}

std::vector<std::string> format_run_options(const RunOptions& options, CommandLineOf program) {
  const bool portun = program == CommandLineOf::portun;
  std::vector<std::string> args;
  if (options.no_standard) args.emplace_back(NO_STANDARD_OPTION);
  // Option and value stay separate elements, so a value with spaces or a leading dash is parsed
  // back unchanged.
  for (const char* rules : options.rules) args.insert(args.end(), {RULES_OPTION, rules});
  if (options.own_names != nullptr) args.insert(args.end(), {OWN_NAMES_OPTION, options.own_names});
  // `read` tells whether `program` knows the option; a value it does not know is dropped.
  const auto add_value = [&](const char* option, const char* value, bool read) {
    if (read && value != nullptr) args.insert(args.end(), {option, value});
  };
  add_value("-d", options.defname, true);
  add_value("-c", options.commentfile, true);
  add_value("-h", options.histfile, portun);
  add_value("-k", options.nkfabspath, portun);
  if (options.convertio != 0) args.emplace_back("-f");
  if (options.convertmem != 0) args.emplace_back("-m");
  if (portun && options.showstaff != 0) args.emplace_back("-z");
  add_value("-t", options.tempoutname, !portun);
  // A set insrcname promises the other two names: a std::string cannot be made from null.
  if (options.insrcname != nullptr) args.insert(args.end(), {options.insrcname, options.outsrcname, options.logname});
  return args;
}

bool history_file_distinct(const RunOptions& options) { return is_read_only_name(options.histfile, options); }
bool is_define_name(const char* name) {
  // The C locale's letters and digits, byte by byte.
  const auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  // Also refuses the empty name, so the loop can start at the second character.
  if (!is_letter(name[0])) return false;
  for (const char* at = name + 1; *at != '\0'; ++at)
    if (!is_letter(*at) && !(*at >= '0' && *at <= '9')) return false;
  return true;
}
