// The text a statement scan builds: its conversion buffer, and the count of
// the plain statements held back, which come before a conversion's lines in
// the output. Below both the scanner and the recognisers it calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan_context.h"

// Appends the context's input [from, to) to its conversion buffer.
void append_converted(ScanContext& context, std::size_t from, std::size_t to);
// Appends bytes from elsewhere (a replacement) to the conversion buffer.
void append_converted(ScanContext& context, const char* from, const char* to);

// Gives the conversion buffer its first 256 bytes, or doubles its capacity.
void grow_converted(ScanContext& context);

// Adds `lines` written to the output's line count, and to the converted
// lines' when `converted`.
void add_output_lines(ConverterRun& run, std::size_t lines, bool converted);

// The input's lines before `position`, which is at or after held_counted.
std::int64_t input_lines_before(const ScanContext& context, std::size_t position);

// Counts the held text as far as `position`.
void set_held_counted(ScanContext& context, std::size_t position);

// Counts the held text up to `end` into the output's lines.
void count_held_up_to(ScanContext& context, std::size_t end);

// Before the first conversion of a statement is logged: brings output_lines
// up to date with the plain statements held back, which come before it in
// the output. Counted only then, as most statements convert nothing; an
// argument's context leaves it to its main context.
void count_held_lines(ScanContext& context);
