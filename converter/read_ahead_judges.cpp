#include "read_ahead_judges.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "block_text.h"
#include "code_scan.h"
#include "platform.h"

namespace {

// As many judges as cores, up to five: the scan, the reader and the writers
// often wait, and a core then has a block to judge (one judge on two cores
// leaves one idle while the scan waits for it, and takes a third longer).
constexpr unsigned MOST_JUDGES = 5;
// Each wake of the reader costs the scan a system call: it is woken when
// this many slots are free (or the scan waits for one), and then fills
// them all.
constexpr std::size_t REFILL_FROM = 4;
// Starting and ending the threads costs more than they save on the first
// MiB: they start after the first block of a longer file, or after the
// first MiB of an input whose size is not known.
constexpr std::size_t THREADS_FROM = 1024 * 1024;

}  // namespace

ReadAheadJudges::~ReadAheadJudges() { finish(); }

void ReadAheadJudges::start(Mode mode, const ConverterRun& run, LinesJudge judge, StatementConverter convert) {
  static_assert(REFILL_FROM <= SLOTS);
  finish();
  mode_ = mode;
  std::FILE* input = run.input;
  reader_.start(input);
  registry_ = run.registry;
  opening_ = block_opening(run);
  judge_ = judge;
  moved_ = 0;
  fill_ = 0;
  tail_.clear();
  tail_.reserve(MAX_LINE_BACK);
  tail_starts_line_ = true;
  take_ = 0;
  oldest_ = 0;
  held_ = 0;
  run_ = 0;
  include_ = 0;
  statement_ = 0;
  free_ = SLOTS;
  scan_waits_ = false;
  stopping_ = false;
  threads_tried_ = false;
  std::uint64_t size = 0;
  if (!platform::regular_file_size(input, size))
    threads_after_ = THREADS_FROM;
  else
    threads_after_ = size > THREADS_FROM ? BLOCK_SIZE : SIZE_MAX;
  for (Slot& slot : slots_) {
    slot.state.store(FREE, std::memory_order_relaxed);
    slot.statements.start(run, convert);
  }
  if (mode_ == Mode::threads && std::thread::hardware_concurrency() < 2) mode_ = Mode::off;
}

void ReadAheadJudges::start_threads() {
  threads_tried_ = true;
  const unsigned judges = std::clamp(std::thread::hardware_concurrency(), 1u, MOST_JUDGES);
  try {
    threads_.emplace_back(&ReadAheadJudges::read_blocks, this);
    while (threads_.size() < 1 + judges) threads_.emplace_back(&ReadAheadJudges::judge_blocks, this);
  } catch (const std::system_error&) {
    // Without a reader the scan goes on reading for itself; with fewer
    // judges, or none, fewer lines are judged.
  }
}

void ReadAheadJudges::finish() {
  stop_threads();
  for (Slot& slot : slots_) slot.statements.finish();
  mode_ = Mode::off;
}

void ReadAheadJudges::stop_threads() {
  if (threads_.empty()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  freed_.notify_all();
  read_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

const char* ReadAheadJudges::follow_lines(const char* block, std::size_t size, const char*& first_newline) {
  first_newline = static_cast<const char*>(std::memchr(block, '\n', size));
  if (first_newline == nullptr) {
    // The line read before goes on.
    if (tail_starts_line_ && tail_.size() + size <= MAX_LINE_BACK) {
      tail_.insert(tail_.end(), block, block + size);
    } else {
      tail_.clear();
      tail_starts_line_ = false;
    }
    return nullptr;
  }
  const char* last_newline = block + size - 1;
  while (*last_newline != '\n') --last_newline;
  const auto rest = static_cast<std::size_t>(block + size - (last_newline + 1));
  tail_starts_line_ = rest <= MAX_LINE_BACK;
  if (tail_starts_line_)
    tail_.assign(last_newline + 1, block + size);
  else
    tail_.clear();
  return last_newline;
}

void ReadAheadJudges::fill(Slot& slot) {
  // Not zeroed: only the pages used are touched.
  if (slot.bytes == nullptr) slot.bytes.reset(new char[MAX_LINE_BACK + BLOCK_SIZE + CODE_SCAN_OVERRUN]);
  char* bytes = slot.bytes.get();
  const std::size_t tail = tail_.size();
  const bool tail_starts_line = tail_starts_line_;
  std::memcpy(bytes, tail_.data(), tail);
  slot.origin = reader_.position() - tail;
  slot.block_at = tail;
  const InputBlock block = reader_.read(bytes + tail);
  slot.last = block.last;
  slot.failed = block.failed;
  slot.error = block.error;
  slot.block_end = tail + block.size;
  std::memset(bytes + slot.block_end, '\n', CODE_SCAN_OVERRUN);
  const char* first_newline = nullptr;
  const char* last_newline = follow_lines(bytes + tail, block.size, first_newline);
  if (last_newline == nullptr) {
    slot.first_line = 0;
    slot.lines_end = 0;
    return;
  }
  slot.lines_end = static_cast<std::size_t>(last_newline - bytes) + 1;
  slot.first_line = tail_starts_line ? 0 : static_cast<std::size_t>(first_newline - bytes) + 1;
}

void ReadAheadJudges::judge(Slot& slot) {
  slot.runs.clear();
  slot.includes.clear();
  slot.include_runs.clear(opening_);
  slot.statements.clear();
  if (slot.failed || slot.lines_end <= slot.first_line) return;
  judge_(slot.bytes.get(), slot.first_line, slot.lines_end, slot.block_end, *registry_, slot.runs, slot.includes,
         slot.origin, &slot.include_runs, &slot.statements);
}

void ReadAheadJudges::read_blocks() {
  std::unique_lock lock(mutex_);
  bool refilling = true;
  for (;;) {
    Slot& slot = slots_[fill_];
    if (slot.state.load(std::memory_order_relaxed) != FREE) refilling = false;
    freed_.wait(lock, [&] {
      return stopping_ || (slot.state.load(std::memory_order_relaxed) == FREE &&
                           (refilling || free_ >= REFILL_FROM || scan_waits_));
    });
    if (stopping_) return;
    refilling = true;
    --free_;
    slot.state.store(FILLING, std::memory_order_relaxed);
    lock.unlock();
    fill(slot);
    lock.lock();
    slot.state.store(READ, std::memory_order_relaxed);
    fill_ = (fill_ + 1) % SLOTS;
    const bool ended = slot.last || slot.failed;
    // Told with the lock held, a judge or the scan would at once sleep on it.
    lock.unlock();
    read_.notify_one();
    ready_.notify_one();
    if (ended) return;
    lock.lock();
  }
}

ReadAheadJudges::Slot* ReadAheadJudges::next_to_judge() {
  // The scan needs the oldest first.
  for (std::size_t i = 0; i < SLOTS; ++i) {
    Slot& slot = slots_[(oldest_ + i) % SLOTS];
    if (slot.state.load(std::memory_order_relaxed) == READ) return &slot;
  }
  return nullptr;
}

void ReadAheadJudges::judge_blocks() {
  std::unique_lock lock(mutex_);
  for (;;) {
    Slot* slot = nullptr;
    read_.wait(lock, [&] { return stopping_ || (slot = next_to_judge()) != nullptr; });
    if (stopping_) return;
    slot->state.store(JUDGING, std::memory_order_relaxed);
    lock.unlock();
    judge(*slot);
    lock.lock();
    slot->state.store(DONE, std::memory_order_release);
    lock.unlock();
    ready_.notify_one();
    lock.lock();
  }
}

bool ReadAheadJudges::release_oldest(std::unique_lock<std::mutex>& lock) {
  Slot& slot = slots_[oldest_];
  // Not judged yet, it is judged never; being judged, it is waited for.
  ready_.wait(lock, [&] { return slot.state.load(std::memory_order_relaxed) != JUDGING; });
  slot.state.store(FREE, std::memory_order_relaxed);
  oldest_ = (oldest_ + 1) % SLOTS;
  --held_;
  run_ = 0;
  include_ = 0;
  statement_ = 0;
  return ++free_ == REFILL_FROM;
}

InputBlock ReadAheadJudges::take_block(char* into) {
  if (mode_ == Mode::off) {
    const InputBlock block = reader_.read(into);
    return block.failed ? InputBlock{0, block.last, true, block.error} : block;
  }
  if (threads_.empty() && mode_ == Mode::threads) {
    // The first blocks are read here, straight into the scan's buffer; the
    // threads start after them unless the input ended, at a block with lines
    // to judge. On a short input, or a line of megabytes, they would cost
    // more than they save.
    const InputBlock block = reader_.read(into);
    const char* first_newline = nullptr;
    const bool has_lines = follow_lines(into, block.size, first_newline) != nullptr;
    if (!threads_tried_ && has_lines && !block.last && !block.failed &&
        reader_.position() >= threads_after_)
      start_threads();
    return block.failed ? InputBlock{0, block.last, true, block.error} : block;
  }
  if (mode_ == Mode::threads_always && !threads_tried_) start_threads();
  Slot& slot = slots_[take_];
  {
    std::unique_lock lock(mutex_);
    // The block to come needs a slot: when the scan holds them all, the
    // oldest goes.
    if (held_ == SLOTS && release_oldest(lock)) {
      lock.unlock();
      freed_.notify_one();
      lock.lock();
    }
    if (threads_.empty()) {
      // The tests' way: read and judged here.
      --free_;
      fill(slot);
      judge(slot);
      fill_ = (fill_ + 1) % SLOTS;
      slot.state.store(DONE, std::memory_order_relaxed);
    } else if (slot.state.load(std::memory_order_relaxed) < READ) {
      // Fewer slots may be free than wake the reader.
      scan_waits_ = true;
      lock.unlock();
      freed_.notify_one();
      lock.lock();
      ready_.wait(lock, [&] { return slot.state.load(std::memory_order_relaxed) >= READ; });
      scan_waits_ = false;
    }
  }
  // The reader leaves a slot alone until it is free, a judge only reads it.
  const InputBlock block{slot.failed ? 0 : slot.block_end - slot.block_at, slot.last, slot.failed, slot.error};
  std::memcpy(into, slot.bytes.get() + slot.block_at, block.size);
  take_ = (take_ + 1) % SLOTS;
  ++held_;
  return block;
}

ReadAheadJudges::Slot* ReadAheadJudges::judged_slot(std::size_t at) {
  while (held_ != 0) {
    Slot& slot = slots_[oldest_];
    const int state = slot.state.load(std::memory_order_acquire);
    if (at < slot.origin + slot.lines_end) return state == DONE ? &slot : judged_now(slot);
    // The scan is past this slot's lines; a judge may still be on them.
    if (state == JUDGING) return nullptr;
    release_passed();
  }
  return nullptr;
}

ReadAheadJudges::Slot* ReadAheadJudges::judged_now(Slot& slot) {
  // The scan's own way through the lines would judge them again and keep
  // nothing: a slot no judge took yet is judged here, one being judged is
  // waited for, which takes no longer.
  std::unique_lock lock(mutex_);
  if (slot.state.load(std::memory_order_relaxed) == READ) {
    slot.state.store(JUDGING, std::memory_order_relaxed);
    lock.unlock();
    judge(slot);
    lock.lock();
    slot.state.store(DONE, std::memory_order_relaxed);
    return &slot;
  }
  ready_.wait(lock, [&] { return slot.state.load(std::memory_order_relaxed) == DONE; });
  return &slot;
}

void ReadAheadJudges::release_passed() {
  std::unique_lock lock(mutex_);
  if (!release_oldest(lock)) return;
  lock.unlock();
  freed_.notify_one();
}

std::size_t ReadAheadJudges::passed_end_held(std::size_t line, std::size_t& lines, std::size_t& statement_end) {
  const std::size_t at = moved_ + line;
  const Slot* slot = judged_slot(at);
  if (slot == nullptr) return line;
  const std::vector<PassedLines>& runs = slot->runs;
  while (run_ < runs.size() && runs[run_].end <= at) ++run_;
  if (run_ == runs.size() || runs[run_].start > at) return line;
  const PassedLines& run = runs[run_];
  if (run.start == at) {
    lines = run.lines;
    statement_end = run.entries_from - moved_;
  } else if (at < run.entries_from) {
    return line;
  }
  return run.end - moved_;
}

bool ReadAheadJudges::judged_include(std::size_t line, IncludeLine& found, const ConversionRule*& rule, JudgedRun& run) {
  run = JudgedRun{};
  if (held_ == 0) return false;
  const std::size_t at = moved_ + line;
  const Slot* slot = judged_slot(at);
  if (slot == nullptr) return false;
  const std::vector<JudgedInclude>& includes = slot->includes;
  while (include_ < includes.size() && includes[include_].at < at) ++include_;
  if (include_ == includes.size() || includes[include_].at != at) return false;
  const JudgedInclude& judged = includes[include_];
  found = IncludeLine{judged.line.open - moved_, judged.line.close - moved_, judged.line.newline - moved_};
  rule = judged.rule;
  if (judged.run != IncludeRuns::NO_RUN) {
    const IncludeRun& judged_run = slot->include_runs.run(judged.run);
    run = JudgedRun{&judged_run, &slot->include_runs, &judged.point, judged_run.end - moved_};
  }
  return true;
}

bool ReadAheadJudges::judged_statement(std::size_t line, TakenStatement& taken) {
  if (held_ == 0) return false;
  const std::size_t at = moved_ + line;
  const Slot* slot = judged_slot(at);
  if (slot == nullptr) return false;
  const std::vector<AheadStatement>& statements = slot->statements.statements();
  while (statement_ < statements.size() && statements[statement_].start < at) ++statement_;
  if (statement_ == statements.size() || statements[statement_].start != at) return false;
  const AheadStatement& statement = statements[statement_];
  taken = TakenStatement{&statement, &slot->statements, statement.end() - moved_, statement.input_end() - moved_};
  return true;
}
