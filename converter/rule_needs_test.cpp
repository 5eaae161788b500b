// Clauses in the registry, and rules registered from text.
#include "rule_needs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory.h"
#include "rule_registry.h"
#include "rule_set.h"
#include "rule_text.h"
#include "run_record.h"

namespace {

// Fills a registry from the standard tables, a user library or text rules, then looks rules up by
// name and checks the clauses stored for them. The fixture owns the run: build_registry allocates
// its registry, while the library and text loaders write into one that start_empty must have made
// first. TearDown releases whatever is left.
std::vector<std::string> headers(const char* const* list, std::size_t count) {
  return std::vector<std::string>(list, list + count);
}

std::vector<TextRule> parsed(const std::string& text) {
  std::vector<TextRule> rules;
  std::vector<RuleError> errors;
  parse_rules(text, "test.rules", rules, errors);
  // EXPECT rather than ASSERT, which would need a function returning void.
  EXPECT_TRUE(errors.empty());
  return rules;
}

class Clauses : public ::testing::Test {
 protected:
  // release_registry nulls what it frees, so a test that has already released its run may pass
  // here again.
  void TearDown() override { release_registry(run); }
  // Zeroed memory is a valid empty registry: null chains, an unusable index and a null store.
  void start_empty() { run.registry = static_cast<RuleRegistry*>(alloc_zeroed(sizeof(RuleRegistry))); }
  const ConversionRule* lookup(std::uint32_t mask, const std::string& name) const {
    return rule_lookup(*run.registry, mask, name.data(), name.size());
  }
  ConverterRun run{};
};

TEST_F(Clauses, StandardTablesHaveNone) {
  build_registry(run);
  EXPECT_FALSE(registry_has_clauses(*run.registry));
  EXPECT_EQ(clauses_of(*run.registry, lookup(CALL_RULE_KINDS, "close")), nullptr);
}

// The clauses table's rows go to the first rule of their name, kind and
// condition; a row naming no rule is left.
TEST_F(Clauses, ComeFromAUserLibrarysSixthTable) {
  start_empty();
  // False means only that the file is missing; an unfit one ends the run through report_fatal.
  ASSERT_TRUE(load_user_tables_from(run, USER_TABLES_COMPLETE));
  EXPECT_TRUE(registry_has_clauses(*run.registry));
  const RuleClauses* open = clauses_of(*run.registry, lookup(CALL_RULE_KINDS, "user_open"));
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(headers(open->needs, open->need_count), std::vector<std::string>{"user_io.h"});
  EXPECT_EQ(open->after_count, 0u);
  const RuleClauses* fork = clauses_of(*run.registry, lookup(CALL_RULE_KINDS, "user_fork"));
  ASSERT_NE(fork, nullptr);
  EXPECT_EQ(headers(fork->needs, fork->need_count), std::vector<std::string>{"user_process.h"});
  EXPECT_EQ(headers(fork->after_including, fork->after_count), std::vector<std::string>{"user/socket.h"});
  EXPECT_EQ(clauses_of(*run.registry, lookup(NAME_RULE_KINDS, "user_size_t")), nullptr);
}

TEST_F(Clauses, LibraryWithoutTheSixthTableHasNone) {
  start_empty();
  // Without the clauses symbol the load merely skips attaching clauses; lacking one of the other
  // tables would be fatal.
  ASSERT_TRUE(load_user_tables_from(run, USER_TABLES_EMPTY));
  EXPECT_FALSE(registry_has_clauses(*run.registry));
}

// The standard rules as text register as the standard tables do, rule for
// rule along every chain: a rules file over them changes only its own names.
TEST_F(Clauses, StandardRulesAsTextRegisterAsTheTables) {
  // The -f and no -f conditions exclude each other, so two passes, both with convertmem set, reach
  // every condition.
  for (int convertio : {0, 1}) {
    run.options.convertio = convertio;
    run.options.convertmem = 1;
    build_registry(run);
    ConverterRun text_run{};
    text_run.options = run.options;
    // Registration links rows in place; the text run chains rows of its own, so both registries
    // can be walked together.
    text_run.registry = static_cast<RuleRegistry*>(alloc_zeroed(sizeof(RuleRegistry)));
    register_text_rules(text_run, standard_rules());
    EXPECT_FALSE(registry_has_clauses(*text_run.registry));
    for (int b = 0; b < RULE_BUCKETS; ++b) {
      const ConversionRule* a = run.registry->buckets[b];
      const ConversionRule* t = text_run.registry->buckets[b];
      for (; a != nullptr && t != nullptr; a = a->link, t = t->link) {
        ASSERT_STREQ(a->name, t->name);
        ASSERT_EQ(a->kind, t->kind);
        ASSERT_EQ(a->condition, t->condition);
        ASSERT_EQ(a->replacement == nullptr, t->replacement == nullptr) << a->name;
        if (a->replacement != nullptr) {
          ASSERT_STREQ(a->replacement, t->replacement);
        }
        // Only the presence of a template is compared, not its pieces.
        ASSERT_EQ(a->arg_template == nullptr, t->arg_template == nullptr) << a->name;
      }
      // The loop stops at the shorter chain; both pointers being null proves equal lengths.
      EXPECT_EQ(a, nullptr);
      EXPECT_EQ(t, nullptr);
    }
    release_registry(text_run);
    // Released before the next pass overwrites the pointer.
    release_registry(run);
  }
}

// Merged and registered in order, the later rule is met first, in whatever
// table; the one it was kept beside comes next.
TEST_F(Clauses, TextRulesKeepTheirOrderAndClauses) {
  // Set before registering, which drops rows whose condition does not fit: the read rule below
  // asks for -f.
  run.options.convertio = 1;
  start_empty();
  std::vector<TextRule> rules = standard_rules();
  merge_rules(rules, parsed("hand-work should-be-modified read with -f after including sys/socket.h\n"
                            "template func-arg-convert pipe _pipe($1, 4096, _O_BINARY) needs io.h fcntl.h\n"));
  register_text_rules(run, rules);
  EXPECT_TRUE(registry_has_clauses(*run.registry));
  const ConversionRule* read = lookup(CALL_RULE_KINDS, "read");
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->kind, static_cast<std::uint32_t>(SHOULD_BE_MODIFIED));
  const RuleClauses* read_clauses = clauses_of(*run.registry, read);
  ASSERT_NE(read_clauses, nullptr);
  EXPECT_EQ(headers(read_clauses->after_including, read_clauses->after_count),
            std::vector<std::string>{"sys/socket.h"});
  EXPECT_EQ(read_clauses->need_count, 0u);
  // A chain mixes names of equal hash, so others are skipped: "read" sums to 412, bucket 8, as
  // would "dear".
  const ConversionRule* next = read->link;
  while (next != nullptr && std::string(next->name) != "read") next = next->link;
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->kind, static_cast<std::uint32_t>(FUNC_NAME_CONVERT));
  // Clauses belong to one row, not to every rule of its name.
  EXPECT_EQ(clauses_of(*run.registry, next), nullptr);

  const ConversionRule* pipe = lookup(CALL_RULE_KINDS, "pipe");
  ASSERT_NE(pipe, nullptr);
  EXPECT_STREQ(pipe->replacement, "_pipe");
  ASSERT_NE(pipe->arg_template, nullptr);
  // $1 became an argument number, and the 4096 after it literal text.
  EXPECT_EQ(pipe->arg_template->arg_number, 1);
  ASSERT_NE(pipe->arg_template->next, nullptr);
  EXPECT_STREQ(pipe->arg_template->next->text, "4096");
  const RuleClauses* pipe_clauses = clauses_of(*run.registry, pipe);
  ASSERT_NE(pipe_clauses, nullptr);
  // The outer parentheses keep the macro from splitting its argument at the comma in the braces.
  EXPECT_EQ(headers(pipe_clauses->needs, pipe_clauses->need_count), (std::vector<std::string>{"io.h", "fcntl.h"}));
}

}  // namespace
