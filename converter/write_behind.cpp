#include "write_behind.h"

#include <system_error>

WriteBehind::~WriteBehind() { finish(); }

void WriteBehind::start() {
  finish();
  first_ = 0;
  count_ = 0;
  handed_ = 0;
  written_count_ = 0;
  for (bool& busy : busy_) busy = false;
  filling_ = 0;
  sent_ = 0;
  stopping_ = false;
  failed_ = false;
  error_ = {};
  wanted_ = true;
}

bool WriteBehind::thread_running(const Write& write) {
  if (thread_.joinable()) return true;
  // A block handed over before it is full is the last before a drain.
  if (!wanted_ || (write.block != LENT && write.size < BLOCK_SIZE)) return false;
  wanted_ = false;
  try {
    thread_ = std::thread(&WriteBehind::write_queued, this);
  } catch (const std::system_error&) {
    // No thread to be had: everything is written at once.
  }
  return thread_.joinable();
}

bool WriteBehind::write_out(const Write& write) {
  return write.size == 0 || std::fwrite(write.bytes, 1, write.size, write.stream) == write.size;
}

bool WriteBehind::write_kept(const Write& write) {
  if (write_out(write)) return true;
  const platform::SystemError error = platform::last_error();
  std::lock_guard lock(mutex_);
  failed_ = true;
  error_ = error;
  return false;
}

bool WriteBehind::failed() {
  std::lock_guard lock(mutex_);
  return failed_;
}

platform::SystemError WriteBehind::error() {
  std::lock_guard lock(mutex_);
  return error_;
}

bool WriteBehind::enqueue(const Write& write) {
  ++handed_;
  // Written at once, a failure ends the run at once.
  if (!thread_running(write)) {
    written_count_ = handed_;
    return write_kept(write);
  }
  std::unique_lock lock(mutex_);
  wait_for_writer(lock, [this] { return count_ < QUEUE; });
  queue_[(first_ + count_) % QUEUE] = write;
  // The thread sleeps only on an empty queue.
  const bool wake = ++count_ == 1;
  if (write.block != LENT) busy_[write.block] = true;
  // Woken with the lock still held, the thread would at once sleep again on it.
  lock.unlock();
  if (wake) queued_.notify_one();
  lock.lock();
  if (write.block != LENT) {
    // The first block written already: a writer that keeps up fills two
    // blocks over and over, and the pages of the others stay untouched.
    wait_for_writer(lock, [this] { return first_free_block() != BLOCKS; });
    filling_ = first_free_block();
  }
  return !failed_;
}

std::size_t WriteBehind::first_free_block() const {
  std::size_t block = 0;
  while (block < BLOCKS && busy_[block]) ++block;
  return block;
}

bool WriteBehind::hand_over(std::FILE* stream, std::size_t size) {
  const std::size_t sent = sent_;
  sent_ = 0;
  // Even when empty, the write keeps the block until its parts are written.
  return enqueue(Write{stream, storage_[filling_] + sent, size - sent, filling_});
}

bool WriteBehind::send_part(std::FILE* stream, std::size_t size) {
  // A failure is told by the next call that writes.
  if (size == sent_) return true;
  const std::size_t sent = sent_;
  sent_ = size;
  return enqueue(Write{stream, storage_[filling_] + sent, size - sent, LENT});
}

bool WriteBehind::lend(std::FILE* stream, const char* bytes, std::size_t size) {
  return enqueue(Write{stream, bytes, size, LENT});
}

bool WriteBehind::wait_written(std::uint64_t count) {
  if (!thread_.joinable()) return !failed_;
  std::unique_lock lock(mutex_);
  wait_for_writer(lock, [&] { return written_count_ >= count; });
  return !failed_;
}

bool WriteBehind::drain() {
  if (!thread_.joinable()) return !failed_;
  std::unique_lock lock(mutex_);
  wait_for_writer(lock, [this] { return count_ == 0; });
  return !failed_;
}

bool WriteBehind::finish() {
  wanted_ = false;
  const bool written = drain();
  if (thread_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    queued_.notify_one();
    thread_.join();
  }
  return written;
}

void WriteBehind::write_queued() {
  std::unique_lock lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return count_ != 0 || stopping_; });
    if (count_ == 0) return;
    const Write write = queue_[first_];
    const bool skip = failed_;
    lock.unlock();
    if (!skip) write_kept(write);
    lock.lock();
    if (write.block != LENT) busy_[write.block] = false;
    first_ = (first_ + 1) % QUEUE;
    --count_;
    ++written_count_;
    if (caller_waits_) {
      lock.unlock();
      written_.notify_one();
      lock.lock();
    }
  }
}
