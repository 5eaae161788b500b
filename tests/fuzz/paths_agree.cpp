// Converts inputs along every way through the converter (in_process_run.h)
// under the round trip's option sets and checks that the ways agree: the
// same output, log, standard error and status as the token loop alone.
//
// usage: paths_agree [--blind-fast-paths-to NAME --expect-difference]
//          [--if-present] [--list FILE] [--fuzz-inputs] [--hostile] [PATH...]
//
//   PATH        a file, or a folder whose files are taken (not its folders)
//   --list      a file naming one input a line (corpus/fetch.sh writes one);
//               with --if-present, exit 77 (a skip to CTest) when it is missing
//   --fuzz-inputs  the PATHs are fuzz inputs: their first byte (the options)
//               is dropped, and the rest converted under every set
//   --hostile   also the small hostile inputs made here
//   --blind-fast-paths-to  the fast paths take NAME for one without rules;
//   --expect-difference  then every input must differ along every other way
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "in_process_run.h"

namespace {

struct Input {
  std::string name;
  std::string text;
};

bool read_whole(const std::filesystem::path& file, std::string& text) {
  std::ifstream stream(file, std::ios::binary);
  if (!stream) return false;
  text.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
  return true;
}

std::string repeated(const std::string& piece, std::size_t count) {
  std::string text;
  text.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) text += piece;
  return text;
}

// Smaller kin of the hostile cases: what they hold, at sizes the token loop
// converts in a moment.
std::vector<Input> hostile_inputs() {
  std::vector<Input> inputs;
  std::string piece = "x = unlink(p); /*";
  piece += std::string(1024 - piece.size() - 3, '.') + "*/ ";
  inputs.push_back({"long line", repeated(piece, 300) + "\n"});
  inputs.push_back({"nested parentheses", "int a;\nmkdir(" + std::string(5000, '(') + "dir" + std::string(5000, ')') +
                                              ", 0755);\n"});
  inputs.push_back({"nested calls", "int a;\n" + repeated("mkdir(", 300) + "dir" + std::string(300, ')') + ";\n"});
  std::mt19937 random(20261222);
  std::string bytes(256 * 1024, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  std::string unquoted = bytes;
  std::erase_if(unquoted, [](char c) { return c == '"' || c == '\''; });
  inputs.push_back({"random bytes", bytes});
  inputs.push_back({"random bytes without quotes", unquoted});
  const std::string nul_text("int a\0b;\nx = unlink(p\0);\n#include <a\0io.h>\n/* \0 */ y = getpid();\ns = \"\0\";\n",
                             66);
  inputs.push_back({"NUL bytes", repeated(nul_text, 300) + std::string("z = dup(1);\0\0", 13)});
  inputs.push_back({"CR LF and lone CR",
                    repeated("int a;\r\nx = unlink(p);\r\ny = 1;\rz = getpid();\r\n#define M(x) \\\r\n  unlink(x)\r\n"
                             "#ifdef PATH_MAX\r\nint m = PATH_MAX;\r\n#endif\r\n\r\r\n",
                             300) +
                        "w = unlink(q);\r"});
  inputs.push_back({"long directives", "#define BIG " + repeated("unlink(a) + ", 5000) + "0\n#if " +
                                           repeated("A || ", 10000) + "A\nint x;\n#endif\n"});
  inputs.push_back({"every option",
                    "#include <aio.h>\n#include <unistd.h>\n#include \"alloca.h\"\nint a;\npid = fork();\n"
                    "p = malloc(n);\nfree(p);\nfd = open(name, O_RDONLY);\nn = read(fd, buf, 10);\nclose(fd);\n"
                    "sleep(2);\nx = realpath(name, buf);\nmkdir(d,\n 0755);\npid_t pid;\nlast = unlink(q);"});
  return inputs;
}

// Where two texts first differ, for the report.
std::string first_difference(const std::string& want, const std::string& got) {
  const auto at = static_cast<std::size_t>(std::mismatch(want.begin(), want.end(), got.begin(), got.end()).first -
                                           want.begin());
  return "at byte " + std::to_string(at) + " of " + std::to_string(want.size()) + " / " + std::to_string(got.size());
}

// What differs between the token loop's run and another's; empty when nothing.
std::string difference(const RunOutcome& want, const RunOutcome& got) {
  if (want.status != got.status)
    return "status " + std::to_string(want.status) + " / " + std::to_string(got.status) + ", standard error " +
           first_difference(want.standard_error, got.standard_error);
  if (want.standard_error != got.standard_error)
    return "standard error " + first_difference(want.standard_error, got.standard_error);
  if (want.output != got.output) return "output " + first_difference(want.output, got.output);
  if (want.log != got.log) return "log " + first_difference(want.log, got.log);
  return {};
}

int usage() {
  std::fprintf(stderr,
               "usage: paths_agree [--blind-fast-paths-to NAME --expect-difference] [--if-present] [--list FILE]\n"
               "         [--fuzz-inputs] [--hostile] [PATH...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> paths;
  const char* list = nullptr;
  const char* blind_to = nullptr;
  bool expect_difference = false, if_present = false, fuzz_inputs = false, hostile = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--list" && i + 1 < argc)
      list = argv[++i];
    else if (argument == "--blind-fast-paths-to" && i + 1 < argc)
      blind_to = argv[++i];
    else if (argument == "--expect-difference")
      expect_difference = true;
    else if (argument == "--if-present")
      if_present = true;
    else if (argument == "--fuzz-inputs")
      fuzz_inputs = true;
    else if (argument == "--hostile")
      hostile = true;
    else if (argument.starts_with("--"))
      return usage();
    else
      paths.emplace_back(argument);
  }
  if (expect_difference != (blind_to != nullptr)) return usage();

  std::vector<std::filesystem::path> files;
  if (list != nullptr) {
    std::ifstream names(list);
    if (!names) {
      if (if_present) {
        std::printf("no list %s: skipped (corpus/fetch.sh makes one)\n", list);
        return 77;
      }
      std::fprintf(stderr, "cannot read %s\n", list);
      return 2;
    }
    for (std::string name; std::getline(names, name);)
      if (!name.empty()) files.emplace_back(name);
  }
  for (const auto& path : paths) {
    if (!std::filesystem::is_directory(path)) {
      files.push_back(path);
      continue;
    }
    std::vector<std::filesystem::path> in_folder;
    for (const auto& entry : std::filesystem::directory_iterator(path))
      if (entry.is_regular_file()) in_folder.push_back(entry.path());
    std::sort(in_folder.begin(), in_folder.end());
    files.insert(files.end(), in_folder.begin(), in_folder.end());
  }
  std::vector<Input> inputs;
  for (const auto& file : files) {
    Input input{file.string(), {}};
    if (!read_whole(file, input.text)) {
      std::fprintf(stderr, "cannot read %s\n", input.name.c_str());
      return 2;
    }
    if (fuzz_inputs) input.text.erase(0, 1);
    inputs.push_back(std::move(input));
  }
  if (hostile)
    for (Input& input : hostile_inputs()) inputs.push_back(std::move(input));
  if (inputs.empty()) return usage();

  prepare_in_process_runs();
  const std::vector<RunOptionsSet> sets = round_trip_option_sets();
  std::size_t runs = 0, differing_inputs = 0, reported = 0;
  bool every_way_differs = true;
  for (const Input& input : inputs) {
    bool differs[std::size(ALL_PATHS)] = {};
    for (const RunOptionsSet& set : sets) {
      const RunOutcome reference = convert_in_process(input.text, set, ConversionPath::token_loop, blind_to);
      ++runs;
      for (std::size_t way = 1; way < std::size(ALL_PATHS); ++way) {
        const ConversionPath path = ALL_PATHS[way];
        const std::string found = difference(reference, convert_in_process(input.text, set, path, blind_to));
        ++runs;
        if (found.empty()) continue;
        differs[way] = true;
        if (reported++ < 20)
          std::printf("differ: %s [%s] %s: %s\n", input.name.c_str(), option_set_label(set).c_str(),
                      path_name(path), found.c_str());
      }
    }
    if (std::find(differs + 1, std::end(differs), true) != std::end(differs)) ++differing_inputs;
    for (std::size_t way = 1; way < std::size(ALL_PATHS); ++way) {
      if (differs[way]) continue;
      every_way_differs = false;
      if (expect_difference) std::printf("no difference: %s, %s\n", input.name.c_str(), path_name(ALL_PATHS[way]));
    }
  }
  std::printf("%zu inputs, %zu runs along %zu ways under %zu option sets; %zu inputs differ\n", inputs.size(), runs,
              std::size(ALL_PATHS), sets.size(), differing_inputs);
  if (expect_difference) return every_way_differs ? 0 : 1;
  return differing_inputs == 0 ? 0 : 1;
}
