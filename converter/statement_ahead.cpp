// Why the scan may take what a judge converted: the token loop's work on a
// statement depends on its bytes, the lines read after it and the state a
// statement start leaves (a line start, no include pending, no member name
// or declarator next), which the judge starts with and the scan checks; lines handed out
// early it reads without asking for them. The judge's run has only the
// slot's bytes: where the loop would read on, write more than its buffers
// hold or stop the run, it gives up, and the scan converts the statement
// itself, errors and all.
#include "statement_ahead.h"

#include <cstdint>
#include <initializer_list>

#include "memory.h"
#include "messages.h"
#include "name_lead.h"
#include "run_output.h"
#include "scan_context.h"
#include "statement.h"

namespace {

// A statement that fails leaves nothing but itself: the scan may never
// start one there (a judge tries every line after one it could not pass),
// or it fails there too.
[[noreturn]] void give_up_on_fatal() { throw GaveUpAhead{false}; }

// While it lives, a fatal error on this thread gives up the statement, and
// the blocks the statement takes are recorded: given up, it gives them back.
class GivingUpSafely {
 public:
  explicit GivingUpSafely(BlockRecord& record) : record_(record) {
    set_thread_fatal_escape(give_up_on_fatal);
    record_blocks(&record_);
  }
  ~GivingUpSafely() {
    record_blocks(nullptr);
    set_thread_fatal_escape(nullptr);
    for (void* block : record_.held()) free_block(block);
    record_.held().clear();
  }
  GivingUpSafely(const GivingUpSafely&) = delete;
  GivingUpSafely& operator=(const GivingUpSafely&) = delete;

 private:
  BlockRecord& record_;
};

}  // namespace

std::size_t convert_statement_ahead(StatementsAhead& ahead, const char* text, std::size_t start, std::size_t read_end,
                                    std::size_t origin) {
  // What a statement holds is kept in 32 bits (see AheadStatement); its
  // lines are fewer than its bytes.
  if (read_end - start > INT32_MAX) return 0;
  ConverterRun& run = ahead.run();
  const std::size_t output_at = run.output_staged;
  const std::size_t log_at = run.log_staged;
  run.input_lines = 0;
  run.output_lines = 0;
  run.converted_lines = 0;
  run.capture_depth = 0;
  run.holder = nullptr;
  ScanContext context{};
  context.run = &run;
  // Only read: a run ahead never reads into its buffer nor moves it.
  context.buffer = const_cast<char*>(text);
  context.input_limit = SIZE_MAX;
  context.read_end = read_end;
  context.conv_start = ahead.conversion();
  context.conv_limit = ahead.conversion_limit();
  for (std::size_t* position : {&context.input_start, &context.input_end, &context.copy_mark, &context.item_start,
                                &context.item_end, &context.saved, &context.token_start, &context.cur,
                                &context.held_start, &context.held_counted})
    *position = start;
  bool gave_up = false;
  bool at_limit = false;
  {
    GivingUpSafely giving_up_safely(ahead.blocks());
    try {
      scan_statement(context);
      flush_statement(context);
    } catch (const GaveUpAhead& given_up) {
      gave_up = true;
      at_limit = given_up.at_limit;
    }
    // The conversion buffer is kept for the next statement, whatever became
    // of this one (it holds nothing that outlives the statement).
    ahead.blocks().remove(context.conv_start);
    ahead.conversion() = context.conv_start;
    ahead.conversion_limit() = context.conv_limit;
  }
  run.holder = nullptr;
  if (at_limit) {
    ahead.give_up(output_at, log_at);
    return 0;
  }
  // A log line without a block would be one the scan cannot place.
  const bool logged_alone = run.output_lines == 0 && run.log_staged != log_at;
  // A tag word at its end is the scan's: the lead it leaves has no slot here.
  if (gave_up || logged_alone || !context.detection.at_line_start || context.detection.include_pending ||
      context.names.tag_next) {
    ahead.leave(output_at, log_at, context.cur);
    return 0;
  }
  // One that converts nothing (a name with a rule declared there, say) is
  // kept too: the scan passes it without reading it again.
  const auto narrow = [](auto value) { return static_cast<std::uint32_t>(value); };
  const auto narrow_count = [](std::int64_t count) { return static_cast<std::int32_t>(count); };
  ahead.add(AheadStatement{origin + start, narrow(context.cur - start), narrow(context.input_end - start),
                           narrow(output_at), narrow(run.output_staged), narrow(log_at), narrow(run.log_staged),
                           narrow_count(run.input_lines), narrow_count(run.output_lines),
                           narrow_count(run.converted_lines), context.names.member_next,
                           declarator_next(context.names)});
  return context.cur;
}
