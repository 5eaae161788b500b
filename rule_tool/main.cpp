// portun-rules: checks rules files, prints rule sets as text, and builds
// them into a user table library.
//   portun-rules check FILE...
//   portun-rules dump [--no-standard] [RULES...] [-o FILE]
//   portun-rules source [--no-standard] RULES... -o FILE.c [--exports FILE.def]
//   portun-rules build [--no-standard] RULES... -o PATH
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "library_build.h"
#include "library_source.h"
#include "messages.h"
#include "platform.h"
#include "printable_name.h"
#include "program_help.h"
#include "rule_set.h"
#include "rule_text.h"

namespace {

int usage() {
  std::fputs(program_usage(Program::rules), stderr);
  return 2;
}

// An empty output or exports stands for an option that was not given; main and parse_arguments
// test for it that way.
struct Arguments {
  bool no_standard = false;
  std::vector<std::string> files;
  std::string output;
  std::string exports;
};

bool parse_arguments(int argc, char** argv, Arguments& arguments) {
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-standard") == 0) {
      arguments.no_standard = true;
    } else if (std::strcmp(argv[i], "-o") == 0) {
      if (++i == argc || !arguments.output.empty()) return false;
      arguments.output = argv[i];
    } else if (std::strcmp(argv[i], "--exports") == 0 && std::strcmp(argv[1], "source") == 0) {
      if (++i == argc || !arguments.exports.empty()) return false;
      arguments.exports = argv[i];
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      print_tagged_message(stderr, MessageId::KVR8001E, argv[i]);
      return false;
    } else {
      arguments.files.push_back(argv[i]);
    }
  }
  return true;
}

bool read_whole(const std::string& file, std::string& text) {
  if (platform::path_kind(file.c_str()) != platform::PathKind::other) return false;
  std::FILE* in = std::fopen(file.c_str(), "rb");
  if (in == nullptr) return false;
  char block[65536];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, in)) > 0) text.append(block, got);
  // fread gives 0 both at the end of the file and on an error; ferror tells them apart, and it
  // must be asked before fclose.
  const bool read = !std::ferror(in);
  std::fclose(in);
  return read;
}

// The rules of every file, in order; every error reported. False when a file
// cannot be read or holds an error.
bool read_rules(const std::vector<std::string>& files, std::vector<TextRule>& rules) {
  std::vector<RuleError> errors;
  bool readable = true;
  for (const std::string& file : files) {
    std::string text;
    if (!read_whole(file, text)) {
      print_tagged_message(stderr, MessageId::KVR8002E, file.c_str());
      readable = false;
      continue;
    }
    const std::size_t reported = errors.size();
    parse_rules(text, file, rules, errors);
    for (std::size_t i = reported; i < errors.size(); ++i) std::fprintf(stderr, "%s\n", printable_name(error_line(errors[i])).c_str());
  }
  return readable && errors.empty();
}

bool rule_set(const Arguments& arguments, std::vector<TextRule>& rules) {
  std::vector<TextRule> added;
  if (!read_rules(arguments.files, added)) return false;
  // Standard rules go in first because merge_rules lets the later rule win; without them the added
  // rules still compete among themselves.
  if (!arguments.no_standard) rules = standard_rules();
  merge_rules(rules, added);
  return true;
}

std::string dump_text(const std::vector<TextRule>& rules) {
  char heading[128];
  std::snprintf(heading, sizeof heading, "%-10s%-23s%-17s%s\n", "# table", "kind", "name",
                "replacement(template)  condition");
  std::string text = heading;
  // In the merged order, which reading the text back keeps: where two rules
  // of a name are both kept, the later is the one met first.
  for (const TextRule& rule : rules) text += format_rule(rule) + "\n";
  return text;
}

int print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Flushing here brings out write errors, such as a full disk, while they can still change the
  // exit status.
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

// A file written under a unique temporary name and renamed when complete.
bool write_whole(const std::string& source, const std::string& output) {
  if (platform::write_file_atomically(output, source, 0666)) return true;
  print_tagged_message(stderr, MessageId::KVR8003E, output.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (answer_help_or_version(Program::rules, argc, argv)) return 0;
  if (argc < 2) return usage();
  const std::string command = argv[1];
  Arguments arguments;
  if (!parse_arguments(argc, argv, arguments)) return usage();

  if (command == "check") {
    if (arguments.files.empty() || arguments.no_standard || !arguments.output.empty()) return usage();
    std::vector<TextRule> rules;
    return read_rules(arguments.files, rules) ? 0 : 1;
  }
  if (command == "dump") {
    std::vector<TextRule> rules;
    if (!rule_set(arguments, rules)) return 1;
    if (arguments.output.empty()) return print(dump_text(rules));
    return write_whole(dump_text(rules), arguments.output) ? 0 : 1;
  }
  if (command == "source" || command == "build") {
    if (arguments.output.empty() || (arguments.files.empty() && !arguments.no_standard)) return usage();
    std::vector<TextRule> rules;
    if (!rule_set(arguments, rules)) return 1;
    const std::string fault = library_fault(rules);
    if (!fault.empty()) {
      print_tagged_message(stderr, MessageId::KVR8057E, fault.c_str());
      return 1;
    }
    const std::string source = library_source(rules);
    const std::string exports = library_exports(rules);
    if (command == "source")
      return write_whole(source, arguments.output) &&
                     (arguments.exports.empty() || write_whole(exports, arguments.exports))
                 ? 0
                 : 1;
    return build_library(source, exports, arguments.output) ? 0 : 1;
  }
  return usage();
}
