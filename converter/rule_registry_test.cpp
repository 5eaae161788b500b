// The rule registry over the standard tables and over user libraries.
#include "rule_registry.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "memory.h"
#include "platform.h"
#include "run_record.h"

namespace {

// Checks the rule registry from the hash upwards: which standard rules the options register, which
// rule a name and mask get, and what user libraries bring in. The Registry fixture holds one run;
// a test fills its registry from the standard tables, from rows made by hand or from a library,
// then asks through lookup, and teardown releases it. Expected rules are mostly compared by
// address, which tells whose row won and not merely that one was found. The LibraryFile tests at
// the end write damaged copies of a library to a temporary folder and check that they are refused.
std::size_t registered_rules(const RuleRegistry& registry) {
  std::size_t n = 0;
  for (const ConversionRule* head : registry.buckets)
    for (const ConversionRule* rule = head; rule != nullptr; rule = rule->link) ++n;
  return n;
}

// Walks the table as written, up to the row with a null name, and takes the first match. A
// registry lookup meets the last registered row first, so the two agree only where a name's first
// row is also the one the lookup chooses.
const ConversionRule* find(const ConversionRule* table, const char* name) {
  for (const ConversionRule* rule = table; rule->name != nullptr; ++rule)
    if (std::string(rule->name) == name) return rule;
  return nullptr;
}

// Passes the length along with the bytes, so a name holding a NUL is asked for whole.
const ConversionRule* lookup(const ConverterRun& run, std::uint32_t mask, const std::string& name) {
  return rule_lookup(*run.registry, mask, name.data(), name.size());
}

class Registry : public ::testing::Test {
 protected:
  // Some tests release the registry themselves before this runs, so release_registry has to accept
  // a run it has already released.
  void TearDown() override { release_registry(run); }

  // The expected counts and rows hold for the standard tables alone, so a user library picked up
  // by build_registry fails here with its own message.
  void build_standard(int convertio, int convertmem) {
    run.options.convertio = convertio;
    run.options.convertmem = convertmem;
    build_registry(run);
    ASSERT_EQ(run.user_library, nullptr) << "a user library lies beside the test program";
  }

  // An empty registry, for registering tables by hand.
  void start_empty() { run.registry = static_cast<RuleRegistry*>(alloc_zeroed(sizeof(RuleRegistry))); }

  ConverterRun run{};
};

// The sum reads bytes as unsigned and stops at the length or at a NUL, whichever comes first. For
// close it is 99 + 108 + 111 + 115 + 101 = 534, which leaves 29; closedir cut to five bytes gives
// the same 29. The byte 0xff counts as 255 and leaves 53, and ab with length 100 sums to 195 and
// leaves 94.
TEST(RuleHash, IsTheByteSumModulo101OverTheSpan) {
  const struct {
    const char* text;
    std::size_t length;
    int hash;
  } cases[] = {
      {"close", 5, 29}, {"open", 4, 30},   {"read", 4, 8},   {"write", 5, 50}, {"stat", 4, 40},
      {"closedir", 8, 45}, {"closedir", 5, 29}, {"", 0, 0},  {"", 7, 0},       {"close", 0, 0},
      {"ab", 100, 94},  {"\xff", 1, 53},   {"a\0b", 3, 97},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + "/" + std::to_string(c.length));
    EXPECT_EQ(rule_hash(c.text, c.length), c.hash);
  }
}

// convertmem adds two rules, 963 against 961. convertio leaves the total alone, since it exchanges
// rules for others of the same name, as the next test shows for close and open.
TEST_F(Registry, StandardRuleCountsFollowMemoryOptionOnly) {
  const struct {
    int convertio, convertmem;
    std::size_t rules;
  } cases[] = {{0, 0, 961}, {1, 0, 961}, {0, 1, 963}, {1, 1, 963}};
  for (const auto& c : cases) {
    SCOPED_TRACE("-f " + std::to_string(c.convertio) + " -m " + std::to_string(c.convertmem));
    build_standard(c.convertio, c.convertmem);
    EXPECT_EQ(registered_rules(*run.registry), c.rules);
    // The next round builds into the same run, so this registry has to be given back first.
    release_registry(run);
  }
}

// convertio moves close, open, read and write from kvrticvt to kvrtfcvt, while free and malloc
// have a rule only with convertmem, whatever convertio is. stat has a call rule in one table and a
// name rule in another, and there the mask decides.
TEST_F(Registry, OptionsDecideBetweenRulesOfOneName) {
  const struct {
    int convertio, convertmem;
    std::uint32_t mask;
    const char* name;
    const ConversionRule* expected;
  } cases[] = {
      {0, 0, CALL_RULE_KINDS, "close", find(kvrticvt, "close")},
      {1, 0, CALL_RULE_KINDS, "close", find(kvrtfcvt, "close")},
      {0, 0, CALL_RULE_KINDS, "open", find(kvrticvt, "open")},
      {1, 1, CALL_RULE_KINDS, "open", find(kvrtfcvt, "open")},
      {0, 1, CALL_RULE_KINDS, "read", find(kvrticvt, "read")},
      {1, 0, CALL_RULE_KINDS, "read", find(kvrtfcvt, "read")},
      {0, 0, CALL_RULE_KINDS, "write", find(kvrticvt, "write")},
      {1, 0, CALL_RULE_KINDS, "write", find(kvrtfcvt, "write")},
      {1, 0, NAME_RULE_KINDS, "close", nullptr},
      {0, 0, NAME_RULE_KINDS, "write", nullptr},
      {0, 0, CALL_RULE_KINDS, "free", nullptr},
      {1, 0, CALL_RULE_KINDS, "free", nullptr},
      {0, 1, CALL_RULE_KINDS, "free", find(kvrtfcvt, "free")},
      {0, 0, CALL_RULE_KINDS, "malloc", nullptr},
      {1, 0, CALL_RULE_KINDS, "malloc", nullptr},
      {1, 1, CALL_RULE_KINDS, "malloc", find(kvrtacvt, "malloc")},
      {0, 1, NAME_RULE_KINDS, "malloc", nullptr},
      {0, 0, CALL_RULE_KINDS, "sleep", find(kvrtfcvt, "sleep")},
      {0, 0, CALL_RULE_KINDS, "stat", find(kvrtfcvt, "stat")},
      {1, 1, NAME_RULE_KINDS, "stat", find(kvrtvcvt, "stat")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " -f " + std::to_string(c.convertio) + " -m " +
                 std::to_string(c.convertmem) + " mask " + std::to_string(c.mask));
    build_standard(c.convertio, c.convertmem);
    EXPECT_EQ(lookup(run, c.mask, c.name), c.expected);
    release_registry(run);
  }
}

// A name is looked up in place in the source text, with no terminator after it, so the length
// alone ends it: eight bytes find closedir, five find close, and the four of clos find nothing.
TEST_F(Registry, SpansAreComparedOverTheirLengthOnly) {
  build_standard(1, 0);
  const char source[] = "closedir(d); Close(fd);";
  EXPECT_EQ(rule_lookup(*run.registry, CALL_RULE_KINDS, source, 8), find(kvrticvt, "closedir"));
  EXPECT_EQ(rule_lookup(*run.registry, CALL_RULE_KINDS, source, 5), find(kvrtfcvt, "close"));
  EXPECT_EQ(rule_lookup(*run.registry, CALL_RULE_KINDS, source, 4), nullptr);
  // Offset 13 is the capital C of Close: names are matched with their case.
  EXPECT_EQ(rule_lookup(*run.registry, CALL_RULE_KINDS, source + 13, 5), nullptr);
  EXPECT_EQ(rule_lookup(*run.registry, CALL_RULE_KINDS, source, 0), nullptr);
  // The hash stops at the NUL and gives 29 as for close, so only a comparison over all six bytes
  // keeps this name from finding that rule.
  const std::string with_nul("close\0", 6);
  EXPECT_EQ(lookup(run, CALL_RULE_KINDS, with_nul), nullptr);
}

TEST_F(Registry, IdentifierFilterLetsEveryCallAndNameRuleThrough) {
  // A name the filter wrongly turns away would never be converted.
  build_standard(1, 1);
  std::size_t passed = 0;
  for (const ConversionRule* head : run.registry->buckets) {
    for (const ConversionRule* rule = head; rule != nullptr; rule = rule->link) {
      // Rows of kinds outside both masks, such as HEADER_DELETE, are passed over, as the filter
      // answers for identifiers only.
      if ((rule->kind & (CALL_RULE_KINDS | NAME_RULE_KINDS)) == 0) continue;
      const std::string name = rule->name;
      EXPECT_TRUE(identifier_may_have_rule(*run.registry, name.data(), name.size())) << name;
      ++passed;
    }
  }
  // Without this floor, an empty registry would pass the loop with nothing checked.
  EXPECT_GT(passed, 130u);
  std::size_t turned_away = 0;
  for (const char* common : {"i", "buf", "len", "size_t", "NULL", "return", "struct", "printf", "ptr"}) {
    const std::string name = common;
    turned_away += identifier_may_have_rule(*run.registry, name.data(), name.size()) ? 0 : 1;
  }
  // A name without a rule may still pass the filter, since only the opposite mistake loses a
  // conversion; two of these nine are allowed to.
  EXPECT_GE(turned_away, 7u);
}

TEST_F(Registry, IncludeNamesFindHeaderRules) {
  build_standard(0, 0);
  const struct {
    const char* name;
    std::uint32_t kind;
  } cases[] = {{"unistd.h", SHOULD_BE_MODIFIED}, {"sys/uio.h", HEADER_CONVERT},
               {"sys/socket.h", HEADER_DELETE}, {"stdlib.h", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ConversionRule* rule = lookup(run, INCLUDE_RULE_KINDS, c.name);
    EXPECT_EQ(rule == nullptr ? 0 : rule->kind, c.kind);
    // SHOULD_BE_MODIFIED is taken by the include mask and by the identifier masks as well, so
    // unistd.h is found both ways and the other headers are not. Kind 0 in the table stands for no
    // rule at all.
    EXPECT_EQ(lookup(run, CALL_RULE_KINDS | NAME_RULE_KINDS, c.name) != nullptr, c.kind == SHOULD_BE_MODIFIED);
  }
}

TEST_F(Registry, LaterRowsAndLaterTablesComeFirstAndOddRowsAreTakenAsGiven) {
  // The registry links these rows themselves and not copies, as the address checks below show, so
  // the tables are static and outlive the release in teardown.
  static ConversionRule first[] = {
      {nullptr, FUNC_NAME_CONVERT, COND_ALWAYS, "twice", "_early", nullptr},
      {nullptr, FUNC_NAME_CONVERT, COND_ALWAYS, "twice", "_late", nullptr},
      {nullptr, FUNC_NAME_CONVERT, 4, "unknown_condition", "_x", nullptr},
      {nullptr, FUNC_NAME_CONVERT, -1, "negative_condition", "_x", nullptr},
      {nullptr, 17, COND_ALWAYS, "odd_kind", nullptr, nullptr},
      {nullptr, 0, 0, nullptr, nullptr, nullptr},
  };
  static ConversionRule second[] = {
      {nullptr, SHOULD_BE_MODIFIED, COND_ALWAYS, "twice", nullptr, nullptr},
      {nullptr, 0, 0, nullptr, nullptr, nullptr},
  };
  static ConversionRule empty[] = {{nullptr, 0, 0, nullptr, nullptr, nullptr}};
  start_empty();
  register_table(run, first);
  register_table(run, empty);
  // Five rows less the two with conditions 4 and -1, which are left out without an error; the
  // empty table adds none.
  EXPECT_EQ(registered_rules(*run.registry), 3u);
  EXPECT_EQ(lookup(run, CALL_RULE_KINDS, "twice"), &first[1]);
  EXPECT_EQ(lookup(run, CALL_RULE_KINDS, "unknown_condition"), nullptr);
  EXPECT_EQ(lookup(run, CALL_RULE_KINDS, "negative_condition"), nullptr);
  // Kinds are tested as bits, so 17, which is 16 + 1, is found as long as it shares one bit with
  // the mask.
  EXPECT_EQ(lookup(run, CALL_RULE_KINDS, "odd_kind"), &first[4]);
  register_table(run, second);
  EXPECT_EQ(lookup(run, CALL_RULE_KINDS, "twice"), &second[0]);
  // The newer row is of a kind this mask does not take, so the search goes on to the older one.
  EXPECT_EQ(lookup(run, FUNC_NAME_CONVERT, "twice"), &first[1]);
}

// The first rule of the name's chain that the mask takes: what the index
// must answer.
const ConversionRule* chain_lookup(const RuleRegistry& registry, std::uint32_t mask, const std::string& name) {
  // A plain walk serves as the reference: the first match is the newest rule, so the index has to
  // keep that order among rules of one name.
  for (const ConversionRule* rule = registry.buckets[rule_hash(name.data(), name.size())]; rule != nullptr;
       rule = rule->link)
    if ((rule->kind & mask) != 0 && rule->name == name) return rule;
  return nullptr;
}

TEST_F(Registry, IndexOfThousandsOfRulesAnswersAsTheChains) {
  start_empty();
  // Names sharing long heads and ends, some with a call and a name rule.
  constexpr int COUNT = 9000;
  std::vector<std::string> names;
  std::vector<ConversionRule> table;
  // All names are in place before a row takes a c_str(): a growing vector moves its strings, and
  // short ones may keep their text inside the object.
  for (int i = 0; i < COUNT; ++i) names.push_back((i % 3 ? "unix_only_function_" : "f") + std::to_string(i) + "_x");
  for (int i = 0; i < COUNT; ++i) {
    table.push_back({nullptr, SHOULD_BE_MODIFIED, COND_ALWAYS, names[i].c_str(), nullptr, nullptr});
    // Every seventh name, from 0 to 8995, gets a second rule of another kind: 1286 more, 10286 in
    // all.
    if (i % 7 == 0) table.push_back({nullptr, VAR_NAME_CONVERT, COND_ALWAYS, names[i].c_str(), "int", nullptr});
  }
  // The zeroed row ends the table. It is complete before it is registered, as a later push_back
  // could move the rows the registry links to.
  table.push_back({});
  register_table(run, table.data());
  // Without a usable index the comparisons below would say nothing about it.
  ASSERT_TRUE(run.registry->index.usable);
  EXPECT_EQ(registered_rules(*run.registry), table.size() - 1);
  std::vector<std::string> probes = names;
  // Near misses. The last one has the length and the first eight bytes of unix_only_function_1_x,
  // so only a full comparison rejects it.
  probes.insert(probes.end(), {"unix_only_function_", "f1_", "f1_xx", "", "unix_only_function_1_y"});
  for (const std::string& name : probes)
    for (std::uint32_t mask : {CALL_RULE_KINDS, NAME_RULE_KINDS, INCLUDE_RULE_KINDS}) {
      const ConversionRule* expected = chain_lookup(*run.registry, mask, name);
      ASSERT_EQ(lookup(run, mask, name), expected) << name << " mask " << mask;
      // The fast paths' question from the name's slot alone: never "no"
      // where a rule is, "yes" elsewhere only for a name of the same length
      // and first eight bytes.
      const bool may_be = indexed_rule_may_be(run.registry->index, mask, name.data(), name.size());
      if (expected != nullptr) {
        ASSERT_TRUE(may_be) << name << " mask " << mask;
      }
      // Length and first eight bytes settle a short name completely, so for f3_x, which has no
      // name rule, the answer under that mask must be no. unix_only_function_1_x shares its length
      // and the head unix_onl with unix_only_function_2_x, so a yes is allowed there.
      const bool look_alike = name.size() > 8 && std::any_of(names.begin(), names.end(), [&](const std::string& other) {
        return other.size() == name.size() && other.compare(0, 8, name, 0, 8) == 0 && other != name;
      });
      if (expected == nullptr && !look_alike) {
        ASSERT_FALSE(may_be) << name << " mask " << mask;
      }
    }
}

TEST_F(Registry, CompleteUserLibraryReplacesTheStandardTables) {
  start_empty();
  ASSERT_TRUE(load_user_tables_from(run, USER_TABLES_COMPLETE));
  EXPECT_NE(run.user_library, nullptr);
  EXPECT_EQ(registered_rules(*run.registry), 5u);
  const ConversionRule* user_type = lookup(run, NAME_RULE_KINDS, "user_size_t");
  ASSERT_NE(user_type, nullptr);
  EXPECT_STREQ(user_type->replacement, "int");
  EXPECT_NE(lookup(run, INCLUDE_RULE_KINDS, "user/header.h"), nullptr);
  EXPECT_EQ(lookup(run, CALL_RULE_KINDS, "fork"), nullptr);
  // The release must clear user_library too; teardown then releases the same run once more.
  release_registry(run);
  EXPECT_EQ(run.user_library, nullptr);
}

// A missing file is an ordinary case: the call returns false and leaves the registry as it was,
// unlike the unusable libraries further down, which end the run.
TEST_F(Registry, MissingUserLibraryChangesNothing) {
  start_empty();
  EXPECT_FALSE(load_user_tables_from(run, "/nonexistent/libkvrtusrt.so"));
  EXPECT_EQ(run.user_library, nullptr);
  EXPECT_EQ(registered_rules(*run.registry), 0u);
}

TEST_F(Registry, UserLibraryLackingATableEndsTheRun) {
  start_empty();
  // EXPECT_EXIT runs the call in a child process, so the run in this process stays unchanged and
  // teardown works as usual.
  EXPECT_EXIT(load_user_tables_from(run, USER_TABLES_MISSING_EXPORT), testing::ExitedWithCode(1),
              "^KVR4002E\\(tmke\\) Cannot use user convert table \\(.*\\)\n$");
}

TEST_F(Registry, EmptyUserTablesAreUsedAndRegisterNothing) {
  start_empty();
  // True means that the library was taken; it does not say that any rule was registered.
  ASSERT_TRUE(load_user_tables_from(run, USER_TABLES_EMPTY));
  EXPECT_NE(run.user_library, nullptr);
  EXPECT_EQ(registered_rules(*run.registry), 0u);
}

TEST_F(Registry, ExampleUserLibraryHasOneRuleOfEachKind) {
  start_empty();
  ASSERT_TRUE(load_user_tables_from(run, EXAMPLE_USER_TABLES));
  const struct {
    std::uint32_t mask;
    const char* name;
    std::uint32_t kind;
  } cases[] = {
      {CALL_RULE_KINDS, "getpid", FUNC_NAME_CONVERT},    {NAME_RULE_KINDS, "pid_t", VAR_NAME_CONVERT},
      {CALL_RULE_KINDS, "bzero", FUNC_ARG_CONVERT},      {CALL_RULE_KINDS, "fork", SHOULD_BE_MODIFIED},
      {CALL_RULE_KINDS, "sleep", SPECIAL_CONVERT},       {INCLUDE_RULE_KINDS, "sys/uio.h", HEADER_CONVERT},
      {INCLUDE_RULE_KINDS, "sys/socket.h", HEADER_DELETE}, {NAME_RULE_KINDS, "environ", SHOULD_BE_MODIFIED_VAR},
      {CALL_RULE_KINDS, "close", SHOULD_BE_MODIFIED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ConversionRule* rule = lookup(run, c.mask, c.name);
    // Ends the test on a null rule, because the next check reads through the pointer.
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->kind, c.kind);
  }
}

}  // namespace

namespace {

// Binary mode keeps each byte as stored. A file that cannot be opened yields an empty string,
// which the size check in the next test catches.
std::string bytes_of(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Each test gets a folder named after it, so tests of this fixture running side by side do not
// remove each other's files.
class LibraryFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("library_check_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Names count up from lib0 within a test, and the pattern in the last test relies on its file
  // being the first. The stream is a temporary, closed at the end of its statement, so the bytes
  // are written out before the path is returned.
  std::string file_with(const std::string& bytes) {
    const std::string path = (folder_ / ("lib" + std::to_string(count_++))).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::filesystem::path folder_;
  int count_ = 0;
};

TEST_F(LibraryFile, OnlyAWholeLibraryOfThisPlatformIsFit) {
  const std::string library = bytes_of(EXAMPLE_USER_TABLES);
  // Above 8192 bytes, half the library is still more than 4096, so each cut below really shortens
  // it.
  ASSERT_GT(library.size(), 8192u);
  EXPECT_EQ(platform::check_library_file(EXAMPLE_USER_TABLES), platform::LibraryFileCheck::fit);
  // An unchanged copy passes, so the refusals that follow come from the cuts and not from the
  // copying.
  EXPECT_EQ(platform::check_library_file(file_with(library).c_str()), platform::LibraryFileCheck::fit);
  // Cut inside the header, inside the tables of parts it declares, and
  // inside the parts themselves.
  for (const std::size_t size : {std::size_t{0}, std::size_t{16}, std::size_t{100}, std::size_t{600},
                                 std::size_t{2048}, std::size_t{4096}, library.size() / 2}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(platform::check_library_file(file_with(library.substr(0, size)).c_str()),
              platform::LibraryFileCheck::unfit);
  }
  // Other formats, and the other platform's format with junk after it.
  for (const std::string& other : {std::string("int x;\n"), std::string("MZ") + std::string(4094, '\x01'),
                                   std::string("\x7f" "ELF\x01\x01\x01") + std::string(4089, '\0')}) {
    EXPECT_EQ(platform::check_library_file(file_with(other).c_str()), platform::LibraryFileCheck::unfit);
  }
  EXPECT_EQ(platform::check_library_file(folder_.string().c_str()), platform::LibraryFileCheck::unfit);
  // A missing file has an answer of its own, since a run may go on without a user library but not
  // with a damaged one.
  EXPECT_EQ(platform::check_library_file((folder_ / "none").string().c_str()), platform::LibraryFileCheck::missing);
}

TEST_F(LibraryFile, AnUnfitUserLibraryEndsTheRunBeforeItIsLoaded) {
  const std::string truncated = file_with(bytes_of(EXAMPLE_USER_TABLES).substr(0, 4096));
  ConverterRun run{};
  // This fixture holds no run, so the registry is made and released by hand. The exit happens in a
  // child process, which leaves this one to be released below.
  run.registry = static_cast<RuleRegistry*>(alloc_zeroed(sizeof(RuleRegistry)));
  EXPECT_EXIT(load_user_tables_from(run, truncated.c_str()), testing::ExitedWithCode(1),
              "^KVR4002E\\(tmke\\) Cannot use user convert table \\(.*lib0\\)\n$");
  release_registry(run);
}

}  // namespace
