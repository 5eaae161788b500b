// The message catalogue of both programs and the operations that report them.
#pragma once

#include <cstdio>
#include <span>
#include <string_view>

#include "platform.h"

// Whether a step's finding needs hand work or only asks for a check; the
// report's levels follow it.
enum class FindingKind { none, hand, note };

// Every numbered message of the programs and the step scripts, in the order
// of messages.txt, which holds their texts; callers pass an id (and a module
// tag), never a text.
enum class MessageId {
#define PORTUN_MESSAGE(id, tags, finding, format) id,
#include "message_catalogue.inc"
#undef PORTUN_MESSAGE
  USAGE,  // the driver's usage line; carries no id and no tag
};

struct MessageEntry {
  MessageId id;
  std::string_view name;  // "KVR1001E"
  const char* tags;       // the raising modules, comma-separated
  FindingKind finding;
  const char* format;
};

// The numbered messages in catalogue order (the usage line is none of them).
std::span<const MessageEntry> message_catalogue();
// The message named `name` ("KVR5301I"), or null.
const MessageEntry* find_message(std::string_view name);

// printf format of a message; its first %s is the module tag (except USAGE).
const char* message_format(MessageId id);

// Module tags, one per raising module.
namespace tag {
inline constexpr const char* fu2n = "fu2n";  // driver main flow and step records
inline constexpr const char* fmes = "fmes";  // driver log writer
inline constexpr const char* mini = "mini";  // converter start-up and files
inline constexpr const char* manl = "manl";  // call and include recognition
inline constexpr const char* mrpl = "mrpl";  // replacement builders
inline constexpr const char* mpar = "mpar";  // skipping a call's arguments
inline constexpr const char* mtkg = "mtkg";  // tokenizer
inline constexpr const char* tmke = "tmke";  // rule registry
inline constexpr const char* cmlc = "cmlc";  // zero-filled allocation
inline constexpr const char* crlc = "crlc";  // resizing
}  // namespace tag

// Writes the message to standard error; nothing else.
void report_stderr(MessageId id, ...);

// For a program whose every message has one tag: writes the message to
// `stream` with the catalogue's tag, names escaped as on a terminal. The
// values follow the tag.
void print_tagged_message(std::FILE* stream, MessageId id, ...);

// Driver: opens `logname` with `mode` ("w" or "a"), writes one formatted
// record, echoes it to standard output when echo is 1, closes the log. When
// the log cannot be opened, written or closed, writes KVR1003E or KVR1005E
// with "fmes" to standard error and ends the process with status 1.
void log_message(const char* logname, int echo, const char* mode, const char* format, ...);

// Converter: the stream report_fatal also writes to; null while no log is open.
void set_fatal_log(std::FILE* log);

// Converter: run by report_fatal before anything else, once, so that output
// the converter holds back still reaches its file; it must not report.
// `state` is handed to it: the run being flushed.
using FatalFlush = void (*)(void* state);
void set_fatal_flush(FatalFlush flush, void* state);

// Converter: on the calling thread only, report_fatal runs `escape` first
// and nothing else; it must not return (it throws). Work done ahead of the
// run gives up that way, and the scan meets the error where it counts.
// Null restores the fatal end.
using FatalEscape = void (*)();
void set_thread_fatal_escape(FatalEscape escape);

// Converter: writes the message to the fatal log (when set) and to standard
// error, unchecked, and ends the process with status 1.
[[noreturn]] void report_fatal(MessageId id, ...);

// The line that follows KVR1003E, KVR1004E and KVR1005E on standard error
// (never in the log): the file's path and the system's reason,
// "  out/prog_nt.c: No such file or directory".
void report_file_reason(const char* path, platform::SystemError error);

// The lines that follow a refusal of a folder others could change, on
// standard error: the folder and why, "  /tmp/shared: writable by others",
// then how to trust it all the same.
void report_folder_reason(const platform::FolderCheck& check);

// Converter: report_fatal of one of those three, naming the file as the
// catalogue asks (`name`, a role such as "outputfile" or the path itself),
// with the reason line after it on standard error.
[[noreturn]] void report_fatal_file(MessageId id, const char* tag, const char* name, const char* path,
                                    platform::SystemError error);
// The same with a reason of the program's own instead of the system's.
[[noreturn]] void report_fatal_file_because(MessageId id, const char* tag, const char* name, const char* path,
                                            const char* reason);

// Converter: KVR9000E for a failed internal check or a rule that breaks the
// table contract, naming the file (without directories) and line of the check.
// The builtins, not std::source_location: clang 14, which builds the fuzz
// target, lacks what libstdc++'s source_location needs.
[[noreturn]] void report_logical_error(const char* tag, const char* file = __builtin_FILE(),
                                       int line = __builtin_LINE());

// How report_fatal ends the process. The product always exits; a harness that
// runs conversions in-process may install a handler that unwinds instead.
// The handler must not return.
using FatalExitHandler = void (*)(int status);
void set_fatal_exit_handler(FatalExitHandler handler);
