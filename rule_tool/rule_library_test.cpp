// The standard rules, dumped as text and built again into a user library
// with portun-rules (its own build, and its source compiled by CMake), give
// the standard tables back record by record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform.h"
#include "rule_vocabulary.h"

namespace {

ConversionRule* standard_table(int t) {
  ConversionRule* const tables[RULE_TABLE_COUNT] = {kvrtfcvt, kvrtvcvt, kvrtacvt, kvrticvt, kvrthcvt};
  return tables[t];
}

bool same_text(const char* a, const char* b) {
  return (a == nullptr && b == nullptr) || (a != nullptr && b != nullptr && std::strcmp(a, b) == 0);
}

class StandardRulesAsText : public ::testing::TestWithParam<const char*> {};

TEST_P(StandardRulesAsText, BuildTheStandardTablesAgain) {
  platform::LibraryHandle library = platform::open_library(GetParam());
  ASSERT_NE(library, nullptr) << GetParam();
  ConversionRule* built[RULE_TABLE_COUNT];
  for (int t = 0; t < RULE_TABLE_COUNT; ++t) {
    const char* name = user_export(static_cast<RuleTable>(t));
    built[t] = static_cast<ConversionRule*>(const_cast<void*>(platform::find_symbol(library, name)));
    ASSERT_NE(built[t], nullptr) << name;
    for (int earlier = 0; earlier < t; ++earlier) EXPECT_NE(built[t], built[earlier]);
  }
  for (int t = 0; t < RULE_TABLE_COUNT; ++t) {
    SCOPED_TRACE(user_export(static_cast<RuleTable>(t)));
    const ConversionRule* expected = standard_table(t);
    ConversionRule* row = built[t];
    for (;; ++expected, ++row) {
      ASSERT_EQ(row->name == nullptr, expected->name == nullptr);
      if (expected->name == nullptr) break;
      SCOPED_TRACE(expected->name);
      EXPECT_STREQ(row->name, expected->name);
      EXPECT_EQ(row->kind, expected->kind);
      EXPECT_EQ(row->condition, expected->condition);
      EXPECT_TRUE(same_text(row->replacement, expected->replacement));
      EXPECT_EQ(row->link, nullptr);
      const ArgumentPiece* piece = row->arg_template;
      const ArgumentPiece* want = expected->arg_template;
      for (; piece != nullptr && want != nullptr; piece = piece->next, want = want->next) {
        EXPECT_EQ(piece->arg_number, want->arg_number);
        EXPECT_TRUE(same_text(piece->text, want->text));
      }
      EXPECT_EQ(piece == nullptr, want == nullptr);
    }
    // The terminator is all zero, and the rows are writable: the registry
    // links through them.
    EXPECT_EQ(row->kind, 0u);
    EXPECT_EQ(row->replacement, nullptr);
    EXPECT_EQ(row->arg_template, nullptr);
    built[t][0].link = &built[t][0];
    EXPECT_EQ(built[t][0].link, &built[t][0]);
    built[t][0].link = nullptr;
  }
  platform::close_library(library);
}

// The first library is the source compiled by CMake, the next one built by
// portun-rules itself.
INSTANTIATE_TEST_SUITE_P(Libraries, StandardRulesAsText, ::testing::Values(STANDARD_RULES_LIBRARIES),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.index == 0 ? "SourceCompiledByCMake" : "BuiltByPortunRules");
                         });

// The clauses table lists each header of each rule with clauses, after
// including first, under the name, kind and condition of its rule.
TEST(ClausesLibrary, HoldsEveryHeaderOfEveryClause) {
  platform::LibraryHandle library = platform::open_library(CLAUSES_LIBRARY);
  ASSERT_NE(library, nullptr) << CLAUSES_LIBRARY;
  const auto* rows = static_cast<const ConversionRule*>(platform::find_symbol(library, KVR_USER_NEEDS_TABLE));
  ASSERT_NE(rows, nullptr);
  const struct {
    std::uint32_t kind;
    std::int32_t condition;
    const char* name;
    const char* header;
    bool after_including;
  } expected[] = {
      {FUNC_NAME_CONVERT, COND_WITH_F, "close", "sys/socket.h", true},
      {FUNC_NAME_CONVERT, COND_WITH_F, "close", "netdb.h", true},
      {FUNC_NAME_CONVERT, COND_WITH_F, "close", "winsock2.h", false},
      {HEADER_DELETE, COND_ALWAYS, "sys/socket.h", "winsock2.h", false},
      {HEADER_DELETE, COND_ALWAYS, "sys/socket.h", "ws2tcpip.h", false},
  };
  const ConversionRule* row = rows;
  for (const auto& want : expected) {
    SCOPED_TRACE(std::string(want.name) + " " + want.header);
    ASSERT_NE(row->name, nullptr);
    EXPECT_STREQ(row->name, want.name);
    EXPECT_EQ(row->kind, want.kind);
    EXPECT_EQ(row->condition, want.condition);
    EXPECT_STREQ(row->replacement, want.header);
    EXPECT_EQ(row->arg_template, want.after_including ? KVR_AFTER_INCLUDING : nullptr);
    ++row;
  }
  EXPECT_EQ(row->name, nullptr);
  // The hidden header is a row of the header table, without clauses.
  const auto* headers = static_cast<const ConversionRule*>(platform::find_symbol(library, KVR_USER_HEADER_TABLE));
  ASSERT_NE(headers, nullptr);
  EXPECT_STREQ(headers[1].name, "unistd.h");
  EXPECT_EQ(headers[1].kind, static_cast<std::uint32_t>(HEADER_HIDE));
  platform::close_library(library);
}

// Without a clause the library is as before: no sixth table.
TEST(ClausesLibrary, IsAbsentWithoutClauses) {
  for (const char* path : {STANDARD_RULES_LIBRARIES}) {
    platform::LibraryHandle library = platform::open_library(path);
    ASSERT_NE(library, nullptr) << path;
    EXPECT_EQ(platform::find_symbol(library, KVR_USER_NEEDS_TABLE), nullptr) << path;
    platform::close_library(library);
  }
}

}  // namespace
