// Rules for the names of a tree: what a Ninja file can hold and how it is
// written there, and what Windows refuses.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Newline and carriage return have no form in a Ninja file.
bool ninja_can_write(std::string_view name);

// A variable's value: '$' escaped, blanks escaped so that leading ones stay.
std::string ninja_value(std::string_view value);

// The longest path Windows takes without the long-path prefix.
inline constexpr std::size_t WINDOWS_PATH_LIMIT = 260;

// A component Windows reserves (CON, PRN, AUX, NUL, COM1-9, LPT1-9), with
// any extension, in any case; `relative` uses '/' between components.
bool has_reserved_component(std::string_view relative);

// Pairs of relative paths, sorted, that differ only in ASCII case; each pair
// as "a" and "b" one after the other.
std::vector<std::string> case_clashes(const std::vector<std::string>& relatives);
