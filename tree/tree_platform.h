// What differs between POSIX and Win32 for whole trees: links, the names
// Windows refuses, the processor count and how Ninja hands a command over.
// Exactly one of tree_platform_posix.cpp and tree_platform_win32.cpp is built.
#pragma once

#include <string>

namespace tree_platform {

// True where the system refuses the names that Windows reserves, paths over
// its length limit and names differing only in case: a tree holding them is
// refused there and only warned about elsewhere.
extern const bool REFUSES_WINDOWS_NAMES;

// True where file names compare without regard to case.
extern const bool NAMES_IGNORE_CASE;

// The message naming how to get Ninja when it is not on PATH.
extern const char* const NINJA_MISSING_HINT;

enum class LinkResult { made, not_permitted, failed };
// Makes a symbolic link at `path` holding `target` as it is; `to_directory`
// says what it points at (Windows needs to know).
LinkResult make_link(const std::string& target, const std::string& path, bool to_directory);

// Processors this process may use; at least 1.
unsigned processor_count();

// One word of a Ninja command as the platform's command runner reads it:
// /bin/sh on POSIX, CreateProcess on Windows.
std::string quote_command_word(const std::string& word);

}  // namespace tree_platform
