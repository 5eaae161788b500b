/*
 * Turns control bytes into visible octal escapes, either into a new string or straight to a
 * stream; both ways share one test for which bytes to escape and one function that builds the
 * escape.
 */
#include "printable_name.h"

namespace {

bool is_shown_escaped(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

struct Escape {
  char bytes[4];
};

// Two, three and three bits give the digits: 0x1B becomes \033 and 0x7F becomes \177. There is no
// terminating NUL, so callers pass the size.
Escape escape_of(unsigned char byte) {
  return {{'\\', static_cast<char>('0' + (byte >> 6)), static_cast<char>('0' + ((byte >> 3) & 7)),
           static_cast<char>('0' + (byte & 7))}};
}

}  // namespace

std::string printable_name(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_shown_escaped(byte)) shown.append(escape_of(byte).bytes, sizeof(Escape::bytes));
    else shown += c;
  }
  return shown;
}

void write_printable_line(std::FILE* stream, std::string_view line) {
  const bool ends_line = !line.empty() && line.back() == '\n';
  if (ends_line) line.remove_suffix(1);
  // Start of the run of plain bytes not yet written; each escape flushes the run before it.
  std::size_t plain_from = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if (!is_shown_escaped(byte)) continue;
    std::fwrite(line.data() + plain_from, 1, i - plain_from, stream);
    std::fwrite(escape_of(byte).bytes, 1, sizeof(Escape::bytes), stream);
    plain_from = i + 1;
  }
  std::fwrite(line.data() + plain_from, 1, line.size() - plain_from, stream);
  if (ends_line) std::fputc('\n', stream);
}
