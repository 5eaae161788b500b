// Message catalogue and the reporting operations of both programs.
#include "messages.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdlib>
#include <string>

#include "printable_name.h"

namespace {

// In MessageId order; message_format checks the order at compile time.
// Input line numbers are 64-bit (std::int64_t) values.
constexpr MessageEntry CATALOGUE[] = {
#define PORTUN_MESSAGE(id, tags, finding, format) {MessageId::id, #id, tags, FindingKind::finding, format},
#include "message_catalogue.inc"
#undef PORTUN_MESSAGE
    {MessageId::USAGE, "", "", FindingKind::none,
     "usage: portun [-d defname] [-c commentfile] [-h histfile] [-k nkfabspath] [-f] [-m] "
     "insrcname outsrcname logname\n"},
};

// Compares each row's id with its index, because the functions below use a MessageId directly as
// the row number. A row out of place would make one id print another message's text.
constexpr bool is_catalogue_in_order() {
  for (unsigned i = 0; i < sizeof CATALOGUE / sizeof CATALOGUE[0]; ++i)
    if (static_cast<unsigned>(CATALOGUE[i].id) != i) return false;
  return true;
}
static_assert(is_catalogue_in_order(), "catalogue rows must follow MessageId");
// USAGE is the last enumerator, so its value equals the count of numbered messages and the table
// needs exactly one row more: with 40 numbered messages USAGE is 40 and the table has 41 rows.
static_assert(sizeof CATALOGUE / sizeof CATALOGUE[0] == static_cast<unsigned>(MessageId::USAGE) + 1,
              "every MessageId needs a catalogue row");

// These four are shared by the whole process, while the escape below belongs to one thread, so a
// thread can give up its work without changing how the others end.
std::FILE* fatal_log = nullptr;
FatalExitHandler fatal_exit_handler = nullptr;
FatalFlush fatal_flush = nullptr;
void* fatal_flush_state = nullptr;
thread_local FatalEscape thread_fatal_escape = nullptr;

// Prints a message for a terminal, names escaped (write_printable_line);
// only the log keeps their bytes. Formatted on the stack first: KVR1002E is
// said when memory has run out.
void print_message(std::FILE* stream, const char* format, va_list args) {
  char line[1024];
  // Measuring uses up a copy, since a va_list can't be read twice and the long path below still
  // needs `args`.
  va_list measured;
  va_copy(measured, args);
  const int length = std::vsnprintf(line, sizeof line, format, measured);
  va_end(measured);
  if (length < 0) return;
  // vsnprintf returns the full length without the terminator, so 1023 bytes still fit the buffer,
  // while 1024 would be cut and take the heap path.
  if (static_cast<std::size_t>(length) < sizeof line) {
    write_printable_line(stream, std::string_view(line, static_cast<std::size_t>(length)));
    return;
  }
  // The extra byte holds the terminator vsnprintf writes; pop_back drops it again so that it isn't
  // printed.
  std::string long_line(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(long_line.data(), long_line.size(), format, args);
  long_line.pop_back();
  write_printable_line(stream, long_line);
}

void print_line(std::FILE* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  print_message(stream, format, args);
  va_end(args);
}

}  // namespace

const char* message_format(MessageId id) { return CATALOGUE[static_cast<unsigned>(id)].format; }

// Stops before the row at index USAGE, which also keeps that row's empty name out of find_message.
std::span<const MessageEntry> message_catalogue() {
  return std::span<const MessageEntry>(CATALOGUE, static_cast<unsigned>(MessageId::USAGE));
}

const MessageEntry* find_message(std::string_view name) {
  for (const MessageEntry& entry : message_catalogue())
    if (entry.name == name) return &entry;
  return nullptr;
}

void report_stderr(MessageId id, ...) {
  va_list args;
  va_start(args, id);
  print_message(stderr, message_format(id), args);
  va_end(args);
}

void print_tagged_message(std::FILE* stream, MessageId id, ...) {
  const MessageEntry& entry = CATALOGUE[static_cast<unsigned>(id)];
  // The head is printed on its own, so the values need not be shifted past a tag.
  std::fprintf(stream, "%.*s(%s) ", static_cast<int>(entry.name.size()), entry.name.data(), entry.tags);
  va_list args;
  va_start(args, id);
  // Skips the name and the five characters of "(%s) " in the stored format, 8 + 5 = 13 for an
  // eight-character name, so the caller's first value meets the text's first conversion.
  print_message(stream, entry.format + entry.name.size() + 5, args);
  va_end(args);
}

void log_message(const char* logname, int echo, const char* mode, const char* format, ...) {
  std::FILE* log = std::fopen(logname, mode);
  if (log == nullptr) {
    const platform::SystemError error = platform::last_error();
    report_stderr(MessageId::KVR1003E, tag::fmes, logname);
    report_file_reason(logname, error);
    std::exit(1);
  }
  va_list args;
  va_start(args, format);
  va_list echo_args;
  va_copy(echo_args, args);
  const bool written = std::vfprintf(log, format, args) >= 0;
  // The echo must not change the reason.
  platform::SystemError error = platform::last_error();
  va_end(args);
  if (echo == 1) {
    print_message(stdout, format, echo_args);
    std::fflush(stdout);
  }
  va_end(echo_args);
  const bool closed = std::fclose(log) == 0;
  // Buffered bytes may reach the disk only at the close, so a failure there counts too. It
  // supplies the reason only when the write succeeded; otherwise the earlier error stands.
  if (written && !closed) error = platform::last_error();
  if (!written || !closed) {
    report_stderr(MessageId::KVR1005E, tag::fmes, logname);
    report_file_reason(logname, error);
    std::exit(1);
  }
}

void set_fatal_log(std::FILE* log) { fatal_log = log; }

void set_fatal_exit_handler(FatalExitHandler handler) { fatal_exit_handler = handler; }

void set_fatal_flush(FatalFlush flush, void* state) {
  fatal_flush = flush;
  fatal_flush_state = state;
}

void set_thread_fatal_escape(FatalEscape escape) { thread_fatal_escape = escape; }

void report_logical_error(const char* tag, const char* file, int line) {
  // Moves `file` past each separator of either kind, so "src/common/rules.cpp" is reported as
  // "rules.cpp".
  for (const char* at = file; *at != '\0'; ++at)
    if (*at == '/' || *at == '\\') file = at + 1;
  report_fatal(MessageId::KVR9000E, tag, file, line);
}

namespace {

void write_reason_line(const char* path, const char* reason) { print_line(stderr, "  %s: %s\n", path, reason); }

// The system's error, or when `text` is set that text.
struct FileReason {
  const char* path;
  platform::SystemError error;
  const char* text;
};

// Common end of the fatal reports. A thread's escape comes first and skips the rest, so nothing is
// written. Otherwise held-back output is flushed before the message goes to the log, which keeps
// the two in order, then standard error gets the message and its reason line.
[[noreturn]] void report_fatal_with(const FileReason* reason, MessageId id, va_list args) {
  if (FatalEscape escape = thread_fatal_escape) {
    escape();
    std::abort();  // an escape that returned
  }
  if (FatalFlush flush = fatal_flush) {
    // Cleared before the call, so that a fatal report raised while flushing doesn't start the
    // flush again.
    fatal_flush = nullptr;
    flush(fatal_flush_state);
  }
  if (fatal_log != nullptr) {
    va_list log_args;
    va_copy(log_args, args);
    std::vfprintf(fatal_log, message_format(id), log_args);
    va_end(log_args);
  }
  print_message(stderr, message_format(id), args);
  // The string error_text returns lives until the end of this full expression, so its c_str()
  // stays valid during the call.
  if (reason != nullptr)
    write_reason_line(reason->path, reason->text != nullptr ? reason->text : platform::error_text(reason->error).c_str());
  if (fatal_exit_handler != nullptr) fatal_exit_handler(1);
  // exit, not return: stdio flushes and closes the output and the log, so
  // everything written before the error stays in those files.
  std::exit(1);
}

[[noreturn]] void report_fatal_about(const FileReason* reason, MessageId id, ...) {
  va_list args;
  va_start(args, id);
  report_fatal_with(reason, id, args);
}

}  // namespace

void report_fatal(MessageId id, ...) {
  va_list args;
  va_start(args, id);
  report_fatal_with(nullptr, id, args);
}

void report_file_reason(const char* path, platform::SystemError error) {
  write_reason_line(path, platform::error_text(error).c_str());
}

void report_folder_reason(const platform::FolderCheck& check) {
  write_reason_line(check.folder.c_str(), check.reason.c_str());
  std::fprintf(stderr, "  %s\n", platform::TRUST_HINT);
}

void report_fatal_file(MessageId id, const char* tag, const char* name, const char* path,
                       platform::SystemError error) {
  const FileReason reason{path, error, nullptr};
  report_fatal_about(&reason, id, tag, name);
}

void report_fatal_file_because(MessageId id, const char* tag, const char* name, const char* path,
                               const char* reason) {
  // The empty error is not looked at as long as `reason` is not null; a null one would make the
  // report fall back to it.
  const FileReason file_reason{path, {}, reason};
  report_fatal_about(&file_reason, id, tag, name);
}
