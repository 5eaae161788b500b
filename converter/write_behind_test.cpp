#include "write_behind.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "test_streams.h"

namespace {

TEST(WriteBehind, LentBytesMayChangeOnceTheirWriteIsWaitedFor) {
  // Each lent piece is overwritten as soon as wait_written says it is
  // written; a write still reading it would show the overwrite.
  std::FILE* file = stream_with("");
  ASSERT_NE(file, nullptr);
  static WriteBehind writer;  // four blocks of storage: not on the stack
  writer.start();
  constexpr std::size_t PIECE = WriteBehind::BLOCK_SIZE;
  constexpr int PIECES = 24;
  std::vector<char> pieces(3 * PIECE);
  std::string expected;
  std::uint64_t counts[PIECES];
  for (int i = 0; i < PIECES; ++i) {
    char* piece = pieces.data() + (i % 3) * PIECE;
    if (i >= 3) {
      ASSERT_TRUE(writer.wait_written(counts[i - 3]));
    }
    std::memset(piece, 'a' + i, PIECE);
    expected.append(piece, PIECE);
    ASSERT_TRUE(writer.lend(file, piece, PIECE));
    counts[i] = writer.handed_over_count();
  }
  ASSERT_TRUE(writer.finish());
  EXPECT_TRUE(contents_of(file) == expected);
  std::fclose(file);
}

TEST(WriteBehind, BlockPartsSentBeforeLentWritesKeepTheirOrder) {
  // The caller fills each block on after the part it sent: every block goes
  // out in pieces between lent writes, the last piece sometimes empty, and
  // is filled again only once all its pieces are written.
  std::FILE* file = stream_with("");
  ASSERT_NE(file, nullptr);
  static WriteBehind writer;
  writer.start();
  constexpr std::size_t PART = WriteBehind::BLOCK_SIZE / 4;
  const std::vector<char> lent(3 * PART, '-');
  std::string expected;
  char mark = 'a';
  for (int block = 0; block < 12; ++block) {
    char* bytes = writer.block();
    std::size_t filled = 0;
    for (int part = 0; part < 4; ++part) {
      std::memset(bytes + filled, mark, PART);
      expected.append(bytes + filled, PART);
      filled += PART;
      mark = mark == 'z' ? 'a' : static_cast<char>(mark + 1);
      if ((block + part) % 3 == 0) continue;
      ASSERT_TRUE(writer.send_part(file, filled));
      ASSERT_TRUE(writer.lend(file, lent.data(), lent.size()));
      expected.append(lent.data(), lent.size());
    }
    ASSERT_TRUE(writer.hand_over(file, filled));
  }
  ASSERT_TRUE(writer.finish());
  EXPECT_TRUE(contents_of(file) == expected);
  std::fclose(file);
}

}  // namespace
