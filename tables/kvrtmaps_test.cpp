// The standard tables as shipped: a mistyped row converts silently wrong, so
// sizes, tallies and every row that breaks a table's pattern are pinned here.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "conversion_rule.h"

namespace {

// Pairs a table with the label that SCOPED_TRACE prints on a failure. The rows stay the library's
// own, and no length is kept: readers walk to the row with a null name.
struct Table {
  const char* label;
  const ConversionRule* rows;
};

// The position in this array is also the index into the expected sizes and expected tallies below,
// so a change of order here must be made in both.
const Table TABLES[] = {
    {"kvrtfcvt", kvrtfcvt}, {"kvrtvcvt", kvrtvcvt}, {"kvrtacvt", kvrtacvt},
    {"kvrticvt", kvrticvt}, {"kvrthcvt", kvrthcvt},
};

// Gives the number of rows before the first null name, which is also the index of the terminator.
// A table without such a row would be read past its end.
std::size_t row_count(const ConversionRule* table) {
  std::size_t n = 0;
  while (table[n].name != nullptr) ++n;
  return n;
}

// A std::string must not be built from a null pointer. The visible "(null)" also lets an absent
// replacement be compared as text, as in "unistd.h 8 (null)".
std::string text_or_null(const char* text) { return text == nullptr ? "(null)" : text; }

// "kind:condition" -> rows, one tally per table.
std::map<std::string, int> tally(const ConversionRule* table) {
  std::map<std::string, int> counts;
  // The key keeps both numbers apart: kind 20 with condition 3 counts under "20:3". A mistyped
  // kind or condition gets a key of its own, so it shows in the comparison.
  for (const ConversionRule* rule = table; rule->name != nullptr; ++rule)
    ++counts[std::to_string(rule->kind) + ":" + std::to_string(rule->condition)];
  return counts;
}

// The call a template builds, with "#n" for argument n of the source call.
std::string rendered_call(const ConversionRule& rule) {
  std::string call = text_or_null(rule.replacement) + "(";
  for (const ArgumentPiece* piece = rule.arg_template; piece != nullptr; piece = piece->next) {
    // The first piece is known by its address, so a comma stands only between pieces. For realpath
    // the pieces 2, 1 and the literal _MAX_PATH give "_fullpath(#2,#1,_MAX_PATH)".
    if (piece != rule.arg_template) call += ",";
    call += piece->arg_number == 0 ? text_or_null(piece->text) : "#" + std::to_string(piece->arg_number);
  }
  return call + ")";
}

TEST(StandardTables, SizesTerminatorsAndUniqueNames) {
  const std::size_t expected_rows[] = {66, 11, 5, 57, 828};
  for (std::size_t t = 0; t < std::size(TABLES); ++t) {
    SCOPED_TRACE(TABLES[t].label);
    const ConversionRule* rows = TABLES[t].rows;
    const std::size_t n = row_count(rows);
    EXPECT_EQ(n, expected_rows[t]);
    // row_count looks at the name alone. A row that lost its name but kept other fields would cut
    // the table short, so the end row must be zero throughout.
    const ConversionRule& end = rows[n];
    EXPECT_TRUE(end.link == nullptr && end.kind == 0 && end.condition == 0 && end.replacement == nullptr &&
                end.arg_template == nullptr);
    std::set<std::string> names;
    for (std::size_t i = 0; i < n; ++i) {
      // The converter writes its registry through link, so this holds only while no converter has
      // registered these tables in the process.
      EXPECT_EQ(rows[i].link, nullptr) << rows[i].name;
      // insert reports false in second when the name is already in the set.
      EXPECT_TRUE(names.insert(rows[i].name).second) << "twice: " << rows[i].name;
    }
  }
}

TEST(StandardTables, KindAndConditionTallies) {
  // Each tally adds up to its table's size, for example 60 + 4 + 1 + 1 = 66 and 819 + 8 + 1 = 828,
  // so a changed row count must be entered in both tests.
  const std::map<std::string, int> expected[] = {
      {{"1:0", 60}, {"1:2", 4}, {"20:3", 1}, {"20:0", 1}},
      {{"2:0", 11}},
      {{"4:0", 4}, {"4:3", 1}},
      {{"8:0", 53}, {"8:1", 4}},
      {{"64:0", 819}, {"32:0", 8}, {"8:0", 1}},
  };
  for (std::size_t t = 0; t < std::size(TABLES); ++t) {
    SCOPED_TRACE(TABLES[t].label);
    EXPECT_EQ(tally(TABLES[t].rows), expected[t]);
  }
}

TEST(StandardTables, OnlyTheDocumentedNamesStandInTwoTables) {
  // This counts rows, not tables; the two agree because the size test demands unique names within
  // each table.
  std::map<std::string, int> tables_per_name;
  for (const Table& table : TABLES)
    for (const ConversionRule* rule = table.rows; rule->name != nullptr; ++rule) ++tables_per_name[rule->name];
  std::set<std::string> shared;
  for (const auto& [name, count] : tables_per_name)
    if (count > 1) shared.insert(name);
  // The four I/O names have a function rule for runs with -f and a hand-work rule for runs without
  // it, so no run registers both. The name stat is both a function and a variable rule.
  EXPECT_EQ(shared, (std::set<std::string>{"close", "open", "read", "stat", "write"}));
}

TEST(StandardTables, FunctionNamesTakeALeadingUnderscoreExceptTheirExceptions) {
  // Names the Win32 run time spells with two underscores.
  const std::map<std::string, std::string> exceptions = {
      {"isascii", "__isascii"}, {"max", "__max"}, {"min", "__min"}, {"toascii", "__toascii"}, {"wcswcs", "wcsstr"}};
  // The first 64 of the 66 rows are plain renames; the two special rewrites at 64 and 65 are
  // checked after the loop.
  for (std::size_t i = 0; i < 64; ++i) {
    const ConversionRule& rule = kvrtfcvt[i];
    SCOPED_TRACE(rule.name);
    EXPECT_EQ(rule.arg_template, nullptr);
    const std::string name = rule.name;
    const bool is_io = name == "close" || name == "open" || name == "read" || name == "write";
    EXPECT_EQ(rule.condition, is_io ? COND_WITH_F : COND_ALWAYS);
    const auto exception = exceptions.find(name);
    // So access must become _access, while max becomes __max and wcswcs becomes wcsstr, with no
    // underscore at all.
    EXPECT_EQ(text_or_null(rule.replacement), exception != exceptions.end() ? exception->second : "_" + name);
  }
  EXPECT_STREQ(kvrtfcvt[0].name, "access");
  EXPECT_STREQ(kvrtfcvt[49].name, "stat");
  EXPECT_STREQ(kvrtfcvt[63].name, "yn");
  const ConversionRule& free_rule = kvrtfcvt[64];
  const ConversionRule& sleep_rule = kvrtfcvt[65];
  EXPECT_STREQ(free_rule.name, "free");
  EXPECT_EQ(free_rule.condition, COND_WITH_M);
  EXPECT_STREQ(sleep_rule.name, "sleep");
  EXPECT_EQ(sleep_rule.condition, COND_ALWAYS);
  // Kind 20 is 16 + 4 and so contains the bit of FUNC_ARG_CONVERT, yet these rows carry neither
  // replacement nor template, because the rewrite is built in.
  for (const ConversionRule* rule : {&free_rule, &sleep_rule}) {
    EXPECT_EQ(rule->kind, static_cast<std::uint32_t>(SPECIAL_CONVERT));
    EXPECT_EQ(rule->replacement, nullptr);
    EXPECT_EQ(rule->arg_template, nullptr);
  }
}

TEST(StandardTables, VariableNames) {
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"stat", "_stat"},
      {"mode_t", "int"},
      {"pid_t", "int"},
      {"ssize_t", "int"},
      {"PATH_MAX", "_MAX_PATH"},
      {"ECONNRESET", "WSAECONNRESET"},
      {"ENOTCONN", "WSAENOTCONN"},
      {"ETIMEDOUT", "WSAETIMEDOUT"},
      {"ECONNREFUSED", "WSAECONNREFUSED"},
      {"EWOULDBLOCK", "WSAEWOULDBLOCK"},
      {"EINPROGRESS", "WSAEINPROGRESS"},
  };
  // A vector, not a map, so that the order of the rows is compared too.
  std::vector<std::pair<std::string, std::string>> actual;
  for (const ConversionRule* rule = kvrtvcvt; rule->name != nullptr; ++rule) {
    EXPECT_EQ(rule->arg_template, nullptr) << rule->name;
    actual.emplace_back(rule->name, text_or_null(rule->replacement));
  }
  EXPECT_EQ(actual, expected);
}

TEST(StandardTables, ArgumentTemplates) {
  const std::vector<std::string> expected = {
      "abort -> ExitProcess(3)",
      "malloc -> VirtualAlloc(NULL,#1,MEM_RESERVE|MEM_COMMIT,PAGE_READWRITE)",
      "mkdir -> _mkdir(#1)",
      "pipe -> _pipe(#1,4096,_O_BINARY)",
      "realpath -> _fullpath(#2,#1,_MAX_PATH)",
  };
  std::vector<std::string> actual;
  for (const ConversionRule* rule = kvrtacvt; rule->name != nullptr; ++rule) {
    actual.push_back(std::string(rule->name) + " -> " + rendered_call(*rule));
    EXPECT_EQ(rule->condition, std::string(rule->name) == "malloc" ? COND_WITH_M : COND_ALWAYS);
    // Text is read only for argument number 0, so a piece that names an argument must leave it
    // null.
    for (const ArgumentPiece* piece = rule->arg_template; piece != nullptr; piece = piece->next)
      EXPECT_TRUE(piece->arg_number == 0 || piece->text == nullptr) << rule->name;
  }
  EXPECT_EQ(actual, expected);
}

TEST(StandardTables, HandWorkCalls) {
  std::set<std::string> without_f;
  for (const ConversionRule* rule = kvrticvt; rule->name != nullptr; ++rule) {
    EXPECT_TRUE(rule->replacement == nullptr && rule->arg_template == nullptr) << rule->name;
    // These must be the same four names that the function table limits to runs with -f; otherwise
    // a call would have two rules or none in some run.
    if (rule->condition == COND_WITHOUT_F) without_f.insert(rule->name);
  }
  EXPECT_EQ(without_f, (std::set<std::string>{"close", "open", "read", "write"}));
  EXPECT_STREQ(kvrticvt[0].name, "accept");
  EXPECT_STREQ(kvrticvt[3].name, "closedir");
  EXPECT_STREQ(kvrticvt[6].name, "fork");
  EXPECT_STREQ(kvrticvt[55].name, "write");
  EXPECT_STREQ(kvrticvt[56].name, "writev");
}

TEST(StandardTables, HeadersThatAreNotDropped) {
  // Row number (from 1) -> "name kind replacement".
  const std::map<std::size_t, std::string> expected = {
      {2, "alloca.h 32 malloc.h"},     {20, "curses.h 32 conio.h"},  {33, "floatingpoint.h 32 stdlib.h"},
      {43, "ieeefp.h 32 float.h"},     {331, "sys/ddi.h 32 stdlib.h"}, {723, "sys/uio.h 32 io.h"},
      {783, "unistd.h 8 (null)"},      {825, "wctype.h 32 ctype.h"}, {826, "widec.h 32 wchar.h"},
  };
  std::map<std::size_t, std::string> actual;
  for (std::size_t i = 0; kvrthcvt[i].name != nullptr; ++i) {
    const ConversionRule& rule = kvrthcvt[i];
    EXPECT_EQ(rule.arg_template, nullptr) << rule.name;
    // The 819 deleted headers need only a null replacement; the nine other rows go into the
    // comparison.
    if (rule.kind == HEADER_DELETE) {
      EXPECT_EQ(rule.replacement, nullptr) << rule.name;
      continue;
    }
    // The key is the index plus one, so unistd.h at index 782 is listed as row 783.
    actual[i + 1] = std::string(rule.name) + " " + std::to_string(rule.kind) + " " + text_or_null(rule.replacement);
  }
  EXPECT_EQ(actual, expected);
  EXPECT_STREQ(kvrthcvt[0].name, "aio.h");
  // Row order is the list's own, not byte order.
  EXPECT_STREQ(kvrthcvt[338].name, "sys/debug/debug.h");
  // In byte order the dot comes before the slash, which would put this name ahead of
  // sys/debug/debug.h.
  EXPECT_STREQ(kvrthcvt[340].name, "sys/debug.h");
  EXPECT_STREQ(kvrthcvt[827].name, "wstring.h");
}

TEST(StandardTables, HeadersByLeadingDirectory) {
  const std::map<std::string, int> expected = {
      {"sys/", 513},    {"", 122},        {"rpc/", 31},      {"rpcsvc/", 28},  {"netinet/", 23}, {"vm/", 15},
      {"inet/", 13},    {"kerberos/", 13}, {"nfs/", 10},     {"v9/", 10},      {"bsm/", 8},      {"mle/", 8},
      {"v7/", 7},       {"security/", 6}, {"arpa/", 5},      {"net/", 4},      {"protocols/", 4}, {"tnf/", 4},
      {"des/", 2},      {"ja/", 1},       {"japanese/", 1},
  };
  std::map<std::string, int> actual;
  for (const ConversionRule* rule = kvrthcvt; rule->name != nullptr; ++rule) {
    const std::string name = rule->name;
    const std::size_t slash = name.find('/');
    // Only the part up to the first slash counts: sys/debug/debug.h falls under "sys/", and a name
    // without a slash under the empty key.
    ++actual[slash == std::string::npos ? "" : name.substr(0, slash + 1)];
  }
  EXPECT_EQ(actual, expected);
}

}  // namespace
