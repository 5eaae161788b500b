// Call and include recognition: decides for each identifier and include file
// name whether a rule applies and puts its conversion into the statement.
#pragma once

#include "scan_context.h"

// Right after next_token returned an identifier ([token_start, cur)).
// Leaves `cur` after what it consumed.
void convert_identifier(ScanContext& context);

// Right after next_token returned an include file name with its delimiters.
void convert_include(ScanContext& context);
