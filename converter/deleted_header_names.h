// The names that the C library's headers declare, for the headers the
// rules delete: a file that deletes one of them and names what it declared
// needs hand work there, not a silent deletion.
#pragma once

#include <string_view>

// The names `header` declares, separated by blanks; empty for a header the
// data does not cover.
std::string_view deleted_header_names(std::string_view header);
