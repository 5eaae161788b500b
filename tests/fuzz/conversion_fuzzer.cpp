// Fuzz target: one in-process conversion of the input, checked with the
// round-trip checker and against a second conversion by the token loop
// alone. The first byte picks the options, the rest is the C
// source. Any bad end or mismatch aborts, so the fuzzer keeps the input.
//
// The product ends the process on a fatal error; here the fatal exit handler
// throws instead, and the run's leftovers are released as the process end
// would: streams through close_run, and every block of the converter's own
// allocator that the unwinding skipped (the link wraps those operations, see
// CMakeLists.txt).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "converter_run.h"
#include "input_ahead.h"
#include "memory.h"
#include "messages.h"
#include "roundtrip_check.h"
#include "tokenizer.h"

// The converter's allocator, wrapped at link time.
extern "C" {
void* __real__Z12alloc_zeroedm(std::size_t size);
void* __real__Z14realloc_or_diePvm(void* block, std::size_t size);
void __real__Z10free_blockPv(void* block);
}

namespace {

std::unordered_set<void*>& live_blocks() {
  static std::unordered_set<void*> blocks;
  return blocks;
}

struct FatalExit {};

[[noreturn]] void throw_fatal_exit(int) { throw FatalExit{}; }

// Files of one run, in a folder of their own made once per process.
struct Scratch {
  std::string folder, input, output, log, comment;
};

const Scratch& scratch();

// Every fuzzing job is a process of its own; without this, each would leave
// its folder behind in the (often memory-backed) temporary directory.
void remove_scratch() {
  const Scratch& files = scratch();
  for (const std::string* name : {&files.input, &files.output, &files.log, &files.comment})
    std::remove(name->c_str());
  rmdir(files.folder.c_str());
}

const Scratch& scratch() {
  static const Scratch files = [] {
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/portun_fuzz_XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    return Scratch{folder, folder + "/in.c", folder + "/out.c", folder + "/out.log", folder + "/comment.txt"};
  }();
  static const bool removal_registered = std::atexit(remove_scratch) == 0;
  (void)removal_registered;
  return files;
}

void write_file(const std::string& name, const void* bytes, std::size_t size) {
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes, 1, size, file) != size || std::fclose(file) != 0) std::abort();
}

std::string read_file(const std::string& name) {
  std::string text;
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (file == nullptr) return text;
  char block[4096];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) text.append(block, got);
  std::fclose(file);
  return text;
}

// Comment texts the option byte chooses from: none, empty, lines, and a
// line without its newline.
const char* const COMMENTS[] = {nullptr, "", "/* c1 */\n/* c2 */\n", "/* open line */"};

std::string free_define_name(std::string_view input) {
  std::string name = "RTCHK";
  for (int n = 1; input.find(name) != std::string_view::npos; ++n) name = "RTCHK" + std::to_string(n);
  return name;
}

// What the process end does after a fatal error: streams closed, memory back.
void release_after_fatal() {
  try {
    close_run(g_run);
  } catch (const FatalExit&) {
    // A failed close reports once more; what is left is released below.
  }
  for (void* block : live_blocks()) __real__Z10free_blockPv(block);
  live_blocks().clear();
}

struct Outcome {
  int status;
  std::string standard_error;
};

// With `token_loop_only`, the plain passes are left out: their result must
// not differ.
Outcome convert(const std::vector<const char*>& argv, bool token_loop_only) {
  g_include_detection = IncludeDetection{false, true};
  set_fatal_log(nullptr);
  char* error_text = nullptr;
  std::size_t error_size = 0;
  std::FILE* real_stderr = stderr;
  stderr = open_memstream(&error_text, &error_size);
  int status = 0;
  try {
    open_run(g_run, static_cast<int>(argv.size()), argv.data());
    g_run.token_loop_only = token_loop_only;
    run_conversion();
    close_run(g_run);
  } catch (const FatalExit&) {
    status = 1;
    release_after_fatal();
  }
  std::fclose(stderr);
  stderr = real_stderr;
  Outcome outcome{status, std::string(error_text, error_size)};
  std::free(error_text);
  live_blocks().clear();
  return outcome;
}

[[noreturn]] void report_failure(const CheckResult& checked, const std::vector<const char*>& argv) {
  std::fprintf(stderr, "round trip: %s: %s\n  portunc", verdict_name(checked.verdict), checked.problem.c_str());
  for (std::size_t i = 1; i < argv.size(); ++i) std::fprintf(stderr, " %s", argv[i]);
  std::fprintf(stderr, "\n");
  std::abort();
}

[[noreturn]] void report_difference(const std::vector<const char*>& argv) {
  std::fprintf(stderr, "the plain passes and the token loop differ\n  portunc");
  for (std::size_t i = 1; i < argv.size(); ++i) std::fprintf(stderr, " %s", argv[i]);
  std::fprintf(stderr, "\n");
  std::abort();
}

}  // namespace

extern "C" {

void* __wrap__Z12alloc_zeroedm(std::size_t size) {
  void* block = __real__Z12alloc_zeroedm(size);
  live_blocks().insert(block);
  return block;
}

void* __wrap__Z14realloc_or_diePvm(void* block, std::size_t size) {
  void* moved = __real__Z14realloc_or_diePvm(block, size);
  live_blocks().erase(block);
  live_blocks().insert(moved);
  return moved;
}

void __wrap__Z10free_blockPv(void* block) {
  live_blocks().erase(block);
  __real__Z10free_blockPv(block);
}

int LLVMFuzzerInitialize(int*, char***) {
  install_out_of_memory_handler();
  set_fatal_exit_handler(throw_fatal_exit);
  // Read and judged on this thread: the same every time, and every line
  // judged before the scan gets there.
  g_input_ahead_mode = InputAhead::Mode::at_once;
  return 0;
}

int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t options = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  const Scratch& files = scratch();
  write_file(files.input, input.data(), input.size());
  write_file(files.log, "", 0);
  const std::string name = free_define_name(input);

  std::vector<const char*> argv{"portunc", "-d", name.c_str()};
  const char* comment = COMMENTS[(options >> 2) & 3];
  if (comment != nullptr) {
    write_file(files.comment, comment, std::strlen(comment));
    argv.insert(argv.end(), {"-c", files.comment.c_str()});
  }
  if ((options & 1) != 0) argv.push_back("-f");
  if ((options & 2) != 0) argv.push_back("-m");
  argv.insert(argv.end(), {files.input.c_str(), files.output.c_str(), files.log.c_str()});

  const Outcome outcome = convert(argv, false);
  const std::string output = read_file(files.output);
  const std::string log = read_file(files.log);
  write_file(files.log, "", 0);
  const Outcome by_tokens = convert(argv, true);
  if (by_tokens.status != outcome.status || by_tokens.standard_error != outcome.standard_error ||
      read_file(files.output) != output || read_file(files.log) != log)
    report_difference(argv);
  ConversionRecord record;
  record.input = input;
  record.output = output;
  record.log = log;
  record.standard_error = outcome.standard_error;
  record.status = outcome.status;
  record.syntax.define_name = name;
  if (comment != nullptr) record.syntax.comment = std::string_view(comment);
  const CheckResult checked = check_conversion(record);
  if (checked.verdict != Verdict::complete && checked.verdict != Verdict::stopped) report_failure(checked, argv);
  return 0;
}

}  // extern "C"
