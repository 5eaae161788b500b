// File names as a terminal may safely show them.
#pragma once

#include <string>
#include <string_view>

// `name` with every C0 control byte and DEL written as a backslash and three
// octal digits ("\033"); a name is shown, never read back. Bytes from 0x80 up stay,
// so Shift_JIS, EUC-JP and UTF-8 names read as they are. Logs keep raw bytes;
// this is for what a program prints to a terminal.
std::string printable_name(std::string_view name);
