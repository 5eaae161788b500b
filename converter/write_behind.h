// A stream's writes done on a thread of their own.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform.h"

// Writing a file costs the system a copy of every byte, as much as the
// scan of plain text costs the converter: on a thread of its own it goes on
// while the scan does. What is handed over is written whole and in order;
// after a failed write nothing later is written, and the next call tells.
// Until start() (and after finish(), or when no thread could be had)
// everything is written at once, on the caller's thread. The thread itself
// starts with the first full block or lent write: most runs write less than
// a block, and a thread's start and end cost more than writing that.
class WriteBehind {
 public:
  static constexpr std::size_t BLOCK_SIZE = 256 * 1024;

  WriteBehind() = default;
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;
  ~WriteBehind();

  // Writes from now on go to the writing thread; a fresh state, earlier
  // failures forgotten.
  void start();

  // The block being filled, BLOCK_SIZE bytes.
  char* block() { return storage_[filling_]; }

  // Hands over the first `size` bytes of block() to be written to `stream`
  // (those not sent before) and makes another block the one being filled.
  // False when this or an earlier write failed.
  bool hand_over(std::FILE* stream, std::size_t size);

  // Hands over the first `size` bytes of block() not sent before, and
  // keeps filling the block after them: a write lent from elsewhere may
  // follow them at once without costing a block.
  bool send_part(std::FILE* stream, std::size_t size);

  // Hands over `size` bytes at `bytes`, which the caller leaves as they are
  // until the next drain() or finish(): they are written without a copy.
  bool lend(std::FILE* stream, const char* bytes, std::size_t size);

  // How many writes were handed over so far; the first `count` of them are
  // waited for by wait_written(count).
  std::uint64_t handed_over_count() const { return handed_; }

  // Waits until the first `count` writes handed over are written; false
  // when a write failed.
  bool wait_written(std::uint64_t count);

  // Waits until everything handed over is written; false when a write
  // failed. The thread stays.
  bool drain();

  // drain(), then the thread ends: later writes are done at once.
  bool finish();

  // Whether a write failed since start(), and why (taken on the thread
  // that wrote).
  bool failed();
  platform::SystemError error();

 private:
  static constexpr std::size_t BLOCKS = 4;
  // A block may go out in parts, each before a lent write.
  static constexpr std::size_t QUEUE = 4 * BLOCKS;
  static constexpr std::size_t LENT = BLOCKS;  // the storage of a lent write: none

  struct Write {
    std::FILE* stream;
    const char* bytes;
    std::size_t size;
    std::size_t block;  // the storage block it empties, or LENT
  };

  bool enqueue(const Write& write);
  template <typename Done>
  void wait_for_writer(std::unique_lock<std::mutex>& lock, Done done) {
    caller_waits_ = true;
    written_.wait(lock, done);
    caller_waits_ = false;
  }
  bool thread_running(const Write& write);
  // The first block not waiting to be written, or BLOCKS.
  std::size_t first_free_block() const;
  void write_queued();
  static bool write_out(const Write& write);
  // write_out, a failure kept with its reason.
  bool write_kept(const Write& write);

  std::mutex mutex_;
  std::condition_variable queued_;   // a write was queued, or stopping_
  std::condition_variable written_;  // a queued write was done
  std::thread thread_;
  Write queue_[QUEUE] = {};
  std::size_t first_ = 0;    // queue_[first_] and the count_ - 1 after it wait
  std::size_t count_ = 0;
  bool busy_[BLOCKS] = {};   // the block waits in the queue
  std::size_t filling_ = 0;
  std::size_t sent_ = 0;  // bytes at the start of the block being filled handed over already
  bool wanted_ = false;   // start() was called: the first write starts the thread
  bool stopping_ = false;
  bool failed_ = false;
  platform::SystemError error_{};
  bool caller_waits_ = false;  // on written_: the thread tells it of each write
  std::uint64_t handed_ = 0;   // the caller's
  std::uint64_t written_count_ = 0;  // under mutex_ while the thread runs
  char storage_[BLOCKS][BLOCK_SIZE];
};
