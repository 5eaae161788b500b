// The product ends the process on a fatal error; here the fatal exit handler
// throws instead, and the run's leftovers are released as the process end
// would: streams through close_run, and every block of the converter's own
// allocator that the unwinding skipped (the link wraps those operations, see
// CMakeLists.txt).
#include "in_process_run.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "converter_run.h"
#include "read_ahead_judges.h"
#include "rule_registry.h"
#include "memory.h"
#include "messages.h"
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
// The judges take blocks on their threads while they convert ahead.
std::mutex& live_blocks_lock() {
  static std::mutex lock;
  return lock;
}

struct FatalExit {};

// One run at a time, each with the same threads, as one process of the
// product has.
ConverterRun& the_run() {
  static ConverterRun run;
  return run;
}
ConverterWorkers& the_workers() {
  static ConverterWorkers workers;
  return workers;
}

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
    std::string folder = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/portun_run_XXXXXX";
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

std::string free_define_name(std::string_view input) {
  std::string name = "RTCHK";
  for (int n = 1; input.find(name) != std::string_view::npos; ++n) name = "RTCHK" + std::to_string(n);
  return name;
}

// What the process end does after a fatal error: streams closed, memory back.
void release_after_fatal() {
  try {
    close_run(the_run());
  } catch (const FatalExit&) {
    // A failed close reports once more; what is left is released below.
  }
  // The judges have ended with the run.
  for (void* block : live_blocks()) __real__Z10free_blockPv(block);
  live_blocks().clear();
}

ReadAheadJudges::Mode input_mode(ConversionPath path) {
  switch (path) {
    case ConversionPath::judged_at_once:
      return ReadAheadJudges::Mode::at_once;
    case ConversionPath::judged_threads:
      return ReadAheadJudges::Mode::threads_always;
    default:
      return ReadAheadJudges::Mode::off;
  }
}

const char* const LINES_COMMENT = "/* PORTUN: converted */\n/* check the Win32 text */\n";
const char* const OPEN_LINE_COMMENT = "/* PORTUN: converted */";

}  // namespace

extern "C" {

void* __wrap__Z12alloc_zeroedm(std::size_t size) {
  void* block = __real__Z12alloc_zeroedm(size);
  const std::lock_guard lock(live_blocks_lock());
  live_blocks().insert(block);
  return block;
}

void* __wrap__Z14realloc_or_diePvm(void* block, std::size_t size) {
  void* moved = __real__Z14realloc_or_diePvm(block, size);
  const std::lock_guard lock(live_blocks_lock());
  live_blocks().erase(block);
  live_blocks().insert(moved);
  return moved;
}

void __wrap__Z10free_blockPv(void* block) {
  {
    const std::lock_guard lock(live_blocks_lock());
    live_blocks().erase(block);
  }
  __real__Z10free_blockPv(block);
}

}  // extern "C"

const char* path_name(ConversionPath path) {
  switch (path) {
    case ConversionPath::token_loop:
      return "token loop";
    case ConversionPath::fast_paths:
      return "fast paths";
    case ConversionPath::judged_at_once:
      return "judged at once";
    case ConversionPath::judged_threads:
      return "judged on threads";
  }
  return "?";
}

std::vector<RunOptionsSet> round_trip_option_sets() {
  std::vector<RunOptionsSet> sets;
  for (const char* comment : {static_cast<const char*>(nullptr), LINES_COMMENT, OPEN_LINE_COMMENT})
    for (int flags = 0; flags < 4; ++flags) sets.push_back(RunOptionsSet{(flags & 1) != 0, (flags & 2) != 0, comment});
  return sets;
}

std::string option_set_label(const RunOptionsSet& options) {
  std::string label;
  if (options.convertio) label += "-f ";
  if (options.convertmem) label += "-m ";
  if (options.comment != nullptr)
    label += options.comment == LINES_COMMENT       ? "-c:lines "
             : options.comment == OPEN_LINE_COMMENT ? "-c:open_line "
                                                    : "-c ";
  if (label.empty()) return "none";
  label.pop_back();
  return label;
}

void prepare_in_process_runs() {
  install_out_of_memory_handler();
  set_fatal_exit_handler(throw_fatal_exit);
}

RunOutcome convert_in_process(std::string_view input, const RunOptionsSet& options, ConversionPath path,
                              const char* blind_to) {
  const Scratch& files = scratch();
  write_file(files.input, input.data(), input.size());
  write_file(files.log, "", 0);
  RunOutcome outcome;
  outcome.define_name = free_define_name(input);
  std::vector<std::string>& arguments = outcome.arguments;
  arguments = {"portunc", "-d", outcome.define_name};
  if (options.comment != nullptr) {
    write_file(files.comment, options.comment, std::strlen(options.comment));
    arguments.insert(arguments.end(), {"-c", files.comment});
  }
  if (options.convertio) arguments.push_back("-f");
  if (options.convertmem) arguments.push_back("-m");
  arguments.insert(arguments.end(), {files.input, files.output, files.log});
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());

  set_fatal_log(nullptr);
  char* error_text = nullptr;
  std::size_t error_size = 0;
  std::FILE* real_stderr = stderr;
  stderr = open_memstream(&error_text, &error_size);
  try {
    ConverterRun& run = the_run();
    open_run(run, the_workers(), static_cast<int>(argv.size()), argv.data(), input_mode(path));
    // A run may take the token loop alone by itself (rules with clauses).
    if (path == ConversionPath::token_loop) run.token_loop_only = true;
    run.registry->fast_paths_blind_to = blind_to;
    run_conversion(run);
    close_run(run);
  } catch (const FatalExit&) {
    outcome.status = 1;
    release_after_fatal();
  }
  std::fclose(stderr);
  stderr = real_stderr;
  outcome.standard_error.assign(error_text, error_size);
  std::free(error_text);
  live_blocks().clear();
  outcome.output = read_file(files.output);
  outcome.log = read_file(files.log);
  return outcome;
}
