// roundtrip_check: checks one converter run from the files it left behind.
//
// usage: roundtrip_check --define NAME [--comment FILE] --status N
//                        INPUT OUTPUT LOG STDERR [STDOUT]
//
// Prints one line, "<verdict> <blocks> <message id or -> <problem>", and
// exits 0 for a complete or cleanly stopped run, 1 for a bad end or a
// mismatch, 2 when it cannot run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "roundtrip_check.h"

namespace {

bool read_whole(const char* name, std::string& text) {
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return false;
  char block[1 << 16];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) text.append(block, got);
  const bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

[[noreturn]] void usage() {
  std::fputs("usage: roundtrip_check --define NAME [--comment FILE] --status N INPUT OUTPUT LOG STDERR [STDOUT]\n",
             stderr);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  const char* define_name = nullptr;
  const char* comment_name = nullptr;
  const char* status = nullptr;
  const char* files[5] = {};
  int file_count = 0;
  for (int i = 1; i < argc; ++i) {
    const bool has_value = i + 1 < argc;
    if (std::strcmp(argv[i], "--define") == 0 && has_value) define_name = argv[++i];
    else if (std::strcmp(argv[i], "--comment") == 0 && has_value) comment_name = argv[++i];
    else if (std::strcmp(argv[i], "--status") == 0 && has_value) status = argv[++i];
    else if (file_count < 5 && argv[i][0] != '-') files[file_count++] = argv[i];
    else usage();
  }
  if (define_name == nullptr || status == nullptr || file_count < 4) usage();

  std::string texts[5];
  std::string comment;
  for (int i = 0; i < file_count; ++i) {
    if (!read_whole(files[i], texts[i])) {
      std::fprintf(stderr, "roundtrip_check: cannot read %s\n", files[i]);
      return 2;
    }
  }
  if (comment_name != nullptr && !read_whole(comment_name, comment)) {
    std::fprintf(stderr, "roundtrip_check: cannot read %s\n", comment_name);
    return 2;
  }

  ConversionRecord record;
  record.input = texts[0];
  record.output = texts[1];
  record.log = texts[2];
  record.standard_error = texts[3];
  if (file_count == 5) record.standard_output = texts[4];
  record.status = std::atoi(status);
  record.syntax.define_name = define_name;
  if (comment_name != nullptr) record.syntax.comment = comment;

  CheckResult checked = check_conversion(record);
  for (char& c : checked.problem)
    if (c == '\n') c = ' ';
  std::printf("%s %zu %s %s\n", verdict_name(checked.verdict), checked.blocks,
              checked.message_id.empty() ? "-" : checked.message_id.c_str(), checked.problem.c_str());
  return checked.verdict == Verdict::complete || checked.verdict == Verdict::stopped ? 0 : 1;
}
