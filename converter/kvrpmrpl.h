// Replacement builders for recognised calls and names, and the conversion log.
#pragma once

#include <cstddef>
#include <cstdint>

#include "call_capture.h"
#include "conversion_rule.h"
#include "run_record.h"

// The only names with a built-in rewrite (kind SPECIAL_CONVERT).
inline constexpr const char* FREE_NAME = "free";
inline constexpr const char* SLEEP_NAME = "sleep";

// Sets capture.replacement for kinds 1, 2 and 4; leaves it null for 8 and
// 128; any other kind ends the run with KVR9000E.
void build_replacement(CallCapture& capture, const ConversionRule& rule);

// The rule's replacement name as it stands (a null one as empty text).
void copy_replacement_name(CallCapture& capture, const ConversionRule& rule);

// Replacement name, call opening, the template's pieces joined by ",", ")".
// A piece naming an argument the call lacks ends the run with KVR3005E.
void build_from_template(CallCapture& capture, const ConversionRule& rule);

// Makes room for `extra` more bytes, growing in whole steps of 1024.
void ensure_capacity(char*& buffer, std::size_t& capacity, std::size_t length, std::size_t extra);

// free(A) as one expression that decommits and then releases A; sleep(A) in
// milliseconds. Without any argument: KVR3005E.
void build_free_call(CallCapture& capture);
void build_sleep_call(CallCapture& capture);

// Not a rule's kind: what log_conversion is given for a Win32 header the
// converter put in (category HEADER-ADD).
inline constexpr std::uint32_t HEADER_ADDED_LOG_KIND = std::uint32_t{1} << 16;

// One log line: the output line of the statement's first line (output_lines
// + 1: the recognisers have the statements held back counted when they find
// a rule), the kind's category word, the text as written in [start, end).
void log_conversion(ConverterRun& run, const char* start, const char* end, std::uint32_t kind);

// The same line in two parts, for lines put together ahead of their
// number: the tail (all after the number) of `text_size` bytes of text is
// conversion_log_tail_size(text_size) bytes, put by put_conversion_log_tail;
// log_conversion_tail writes the line with its number.
std::size_t conversion_log_tail_size(std::size_t text_size);
void put_conversion_log_tail(char* into, const char* text, std::size_t text_size, std::uint32_t kind);
void log_conversion_tail(ConverterRun& run, std::int64_t output_line, const char* tail, std::size_t size);

// Writes the `size` bytes of log lines at `lines`, written by a run ahead
// whose output lines were numbered from 1 (less than 10^8 of them), each
// number moved on by `offset`.
void log_conversions_moved(ConverterRun& run, std::int64_t offset, const char* lines, std::size_t size);
