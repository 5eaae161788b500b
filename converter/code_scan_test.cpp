#include "code_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <set>
#include <string>

namespace {

// One identifier at a time, as the token loop meets them.
std::size_t scan_bytewise(const std::string& text, std::size_t at, const std::set<std::string>& names,
                          std::size_t& last_end) {
  last_end = SIZE_MAX;
  for (;;) {
    while (code_class(text.data(), at) < CODE_IDENT) ++at;
    if (code_class(text.data(), at) == CODE_STOP) return at;
    const std::size_t start = at;
    while (code_class(text.data(), at) == CODE_IDENT) ++at;
    if (names.count(text.substr(start, at - start)) != 0) return start;
    last_end = at;
  }
}

TEST(ScanCode, PassesShortIdentifiersByTheirMasksAsOneByOneAtEveryChunkEdge) {
  // Names of three to nine bytes among shorter and longer identifiers,
  // scanned from every start; the chunks' edges fall everywhere.
  const std::set<std::string> names = {"abc", "stat", "abcdefghi"};
  const char* const words[] = {"a", "ab", "abc", "abcd", "st", "stat", "stats", "abcdefgh", "abcdefghi",
                               "x_1", "  ", " ", "+", ";", "\t"};
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    while (text.size() < 300) {
      text += words[random() % std::size(words)];
      if (random() % 2 == 0) text += ' ';
    }
    text += round % 3 == 0 ? "\n" : round % 3 == 1 ? "/" : "\"";
    const std::string marked = text + std::string(CODE_SCAN_OVERRUN, '\n');
    for (std::size_t at = 0; at < text.size(); ++at) {
      if (at > 0 && code_class(marked.data(), at - 1) == CODE_IDENT) continue;  // never inside an identifier
      std::size_t want_last = 0;
      const std::size_t want = scan_bytewise(marked, at, names, want_last);
      for (const std::size_t shortest : {1, 3}) {
        std::size_t got_last = 0;
        const std::size_t got = scan_code(
            marked.data(), at, shortest,
            [&](std::size_t start, std::size_t end) { return names.count(marked.substr(start, end - start)) != 0; },
            got_last);
        ASSERT_EQ(got, want) << text << " from " << at;
        if (code_class(marked.data(), got) == CODE_STOP) {
          ASSERT_EQ(got_last, want_last) << text << " from " << at;
        }
      }
    }
  }
}

}  // namespace

// A splice read from its backslash and from its newline is the same: over
// every text of up to six bytes of backslashes, carriage returns, newlines
// and one other byte.
TEST(Splices, FromTheBackslashAndFromTheNewlineAgree) {
  const char bytes[] = {'\\', '\r', '\n', 'a'};
  for (std::size_t size = 1; size <= 6; ++size) {
    std::size_t texts = 1;
    for (std::size_t i = 0; i < size; ++i) texts *= std::size(bytes);
    for (std::size_t number = 0; number < texts; ++number) {
      std::string text;
      for (std::size_t rest = number, i = 0; i < size; ++i, rest /= std::size(bytes))
        text += bytes[rest % std::size(bytes)];
      for (std::size_t newline = 0; newline < size; ++newline) {
        if (text[newline] != '\n') continue;
        for (std::size_t line = 0; line <= newline; ++line) {
          bool ends_here = false;
          for (std::size_t at = line; at < newline; ++at)
            ends_here = ends_here || at + splice_length(text.data(), at, size) == newline + 1;
          EXPECT_EQ(is_spliced_at(text.data(), line, newline), ends_here) << text << " at " << newline;
        }
      }
    }
  }
}
