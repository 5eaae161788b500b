// Splits a converted file back into the input's plain text and the
// conditional blocks the converter wrote around changed statements.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The texts that frame every block of one run.
struct BlockSyntax {
  std::string_view define_name;            // -d; must occur nowhere in the input
  std::optional<std::string_view> comment;  // the comment file's text with -c
};

// One block, as byte ranges [begin, end) of the output.
struct ParsedBlock {
  std::size_t begin;                   // its first byte (the comment text, when there is one)
  std::size_t unix_begin, unix_end;    // the statement under "#ifndef"
  std::size_t win32_begin, win32_end;  // text under "#else", should-be-modified line included
  std::size_t end;                     // one past its "#endif\n"
  std::size_t input_begin, input_end;  // the statement in the input
  bool deleted;                        // no "#else" part
  bool newline_added;                  // the statement ends the input without a line end of its own
                                       // (no newline, or one a backslash splices away)
};

struct OutputLayout {
  std::vector<ParsedBlock> blocks;
  std::size_t input_covered = 0;  // input bytes the output gives back
};

// How much of the input the output must give back.
enum class Coverage {
  whole_input,       // a complete run
  statement_prefix,  // a run that stopped: the statements before the failing one
};

// Parses `output` as the input's text with blocks inserted between its
// statements, each block's UNIX text being the input at that place and each
// block's own conditional directives nesting inside its UNIX text and inside
// its converted text. Returns an empty string and fills `layout` when such a
// reading exists; otherwise says where the output departs from every reading
// (or which block's directives break out of it).
std::string parse_output(std::string_view input, std::string_view output, const BlockSyntax& syntax,
                         Coverage coverage, OutputLayout& layout);

// The bytes written before every block's "#ifndef" line: the comment text,
// plus the newline the converter adds when the text has no line end of its
// own (no final newline, or one a backslash splices away).
std::string block_prefix(const BlockSyntax& syntax);

// "#ifndef NAME\n".
std::string block_opening(const BlockSyntax& syntax);

inline constexpr std::string_view ELSE_LINE = "#else\n";
inline constexpr std::string_view ENDIF_LINE = "#endif\n";
inline constexpr std::string_view SHOULD_MODIFY_LINE = "/* @@@ PORTUN: Should be modified. @@@ */\n";
