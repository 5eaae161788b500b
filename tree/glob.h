// Shell-style globs over relative paths: * and ? never cross a '/', ** does,
// [...] and [!...] are byte classes. A leading "**/" also matches no folder.
#pragma once

#include <string_view>

bool glob_match(std::string_view pattern, std::string_view text);
