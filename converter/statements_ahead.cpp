/*
 * Sets up and resets a private run whose output and log collect in two buffers, tracked by staged
 * counts. start() comes before any conversion, and run() makes the buffers on first use. A dropped
 * statement is undone by setting the counts back.
 */
#include "statements_ahead.h"

#include "run_output.h"

void StatementsAhead::start(const ConverterRun& pattern, StatementConverter convert) {
  run_ = ConverterRun{};
  run_.options = pattern.options;
  run_.comment_text = pattern.comment_text;
  run_.comment_length = pattern.comment_length;
  run_.registry = pattern.registry;
  run_.ahead = true;
  convert_ = convert;
  clear();
}

void StatementsAhead::clear() {
  statements_.clear();
  run_.output_staged = 0;
  run_.log_staged = 0;
  given_up_ = false;
  not_before_ = 0;
}

// The pointer is nulled after the free because the destructor calls finish() again and would
// otherwise free the same block twice.
void StatementsAhead::finish() {
  free_block(conversion_);
  conversion_ = nullptr;
  conversion_limit_ = 0;
}

ConverterRun& StatementsAhead::run() {
  // Not zeroed: only the pages used are touched.
  if (output_ == nullptr) {
    output_.reset(new char[OUTPUT_STAGE_SIZE]);
    log_.reset(new char[OUTPUT_STAGE_SIZE]);
  }
  run_.output_stage = output_.get();
  run_.log_stage = log_.get();
  return run_;
}

void StatementsAhead::give_up(std::size_t output_at, std::size_t log_at) {
  run_.output_staged = output_at;
  run_.log_staged = log_at;
  given_up_ = true;
}

void StatementsAhead::leave(std::size_t output_at, std::size_t log_at, std::size_t read_to) {
  run_.output_staged = output_at;
  run_.log_staged = log_at;
  not_before_ = read_to;
}
