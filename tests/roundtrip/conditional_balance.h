// Whether the conditional directives of a C text nest properly.
#pragma once

#include <string>
#include <string_view>

// Every group opened by #if, #ifdef or #ifndef is closed by #endif, with any
// #elif lines before at most one #else. Directives are found as a C
// preprocessor finds them: at the start of a logical line (backslash-newline
// joins lines) and outside comments. Returns an empty string when the text
// balances, otherwise the first fault with its line (1-based in `text`).
std::string check_conditional_balance(std::string_view text);
