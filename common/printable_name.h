// File names as a terminal may safely show them.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// `name` with every C0 control byte and DEL written as a backslash and three
// octal digits ("\033"); a name is shown, never read back. Bytes from 0x80 up stay,
// so Shift_JIS, EUC-JP and UTF-8 names read as they are. Logs keep raw bytes;
// this is for what a program prints to a terminal.
std::string printable_name(std::string_view name);

// Writes a message line as printable_name shows it, keeping the newline that
// ends it: a message's own text holds no other control byte, so whatever
// else it holds came from a name. Allocates nothing, so that running out of
// memory can still be said.
void write_printable_line(std::FILE* stream, std::string_view line);
