// The after-including lookup and the first look over an input.
#include "header_needs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "first_look.h"
#include "memory.h"
#include "rule_registry.h"
#include "rule_text.h"
#include "run_record.h"

namespace {

// Checks the after-including lookup and the first look against one small set of rules written as
// rule text. The fixture parses and registers these rules afresh for each test, then offers a
// direct lookup by name and a first look fed in pieces of a chosen size. The close rules share a
// name so that one can be passed over for the other, and the two deleted headers differ in having
// needs, which decides whether their declared names are watched.
const char* const RULES =
    "function  func-name-convert  close   _close\n"
    "function  func-name-convert  close   closesocket  after including sys/socket.h netdb.h  needs winsock2.h\n"
    "function  func-name-convert  ioctl   ioctlsocket  after including sys/socket.h  needs winsock2.h\n"
    "function  func-name-convert  getpid  _getpid  needs process.h\n"
    "variable  var-name-convert   HANDLE_T  HANDLE  needs windows.h\n"
    "header    header-delete      sys/socket.h  needs winsock2.h ws2tcpip.h\n"
    "header    header-delete      dirent.h\n";

class HeaderNeedsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run.registry = static_cast<RuleRegistry*>(alloc_zeroed(sizeof(RuleRegistry)));
    std::vector<TextRule> rules;
    std::vector<RuleError> errors;
    parse_rules(RULES, "test.rules", rules, errors);
    // A rule that fails to parse ends SetUp here, and googletest then skips the test body but
    // still runs TearDown, so the registry is released either way.
    ASSERT_TRUE(errors.empty());
    register_text_rules(run, rules);
  }
  void TearDown() override { release_registry(run); }

  const char* lookup(const std::set<std::string, std::less<>>& included, const char* name) const {
    const ConversionRule* rule = rule_lookup_after(*run.registry, included, CALL_RULE_KINDS, name, std::strlen(name));
    // A name without a rule gives a printable string, so that the tests can compare both outcomes
    // with EXPECT_STREQ.
    return rule == nullptr ? "(none)" : rule->replacement;
  }

  // The first look over `text`, fed in pieces of `piece` bytes.
  HeaderNeeds looked_over(const std::string& text, std::size_t piece) const {
    HeaderNeeds needs;
    FirstLook look(run, needs);
    // The last piece is cut to what is left of the text.
    for (std::size_t at = 0; at < text.size(); at += piece) look.feed(text.data() + at, std::min(piece, text.size() - at));
    look.finish();
    return needs;
  }

  ConverterRun run{};
};

// Before one of its headers is included a rule is passed over for the
// next rule of its name; a name with no other rule then has none.
TEST_F(HeaderNeedsTest, AfterIncludingRuleAppliesOnlyAfterItsHeaders) {
  // Both close rules answer to this mask. The closesocket one comes first in lookup order but has
  // a clause, so without its headers the walk goes on to _close, which has none. One of the two
  // listed headers is enough.
  EXPECT_STREQ(lookup({}, "close"), "_close");
  EXPECT_STREQ(lookup({"stdio.h"}, "close"), "_close");
  EXPECT_STREQ(lookup({"netdb.h"}, "close"), "closesocket");
  EXPECT_STREQ(lookup({"sys/socket.h"}, "close"), "closesocket");
  // The only ioctl rule has a clause, so the walk runs off the end of the chain.
  EXPECT_STREQ(lookup({}, "ioctl"), "(none)");
  EXPECT_STREQ(lookup({"sys/socket.h"}, "ioctl"), "ioctlsocket");
}

// One input and what the first look should leave in HeaderNeeds. The order of needed matters, as
// it is the order of the headers to write; own and named_deleted are compared with sets and must
// be listed sorted and without duplicates.
struct LookCase {
  const char* label;
  const char* text;
  std::vector<std::string> needed;
  HeaderPlace place;
  std::vector<std::string> own;            // win32_included
  std::vector<std::string> named_deleted;
};

// In the winsock2.h case HANDLE_T first asks for windows.h, then the deleted sys/socket.h puts
// winsock2.h in front and ws2tcpip.h at the end. Since that include has been passed, close finds
// the closesocket rule, whose need is already listed. The place is still the include line, because
// stdio.h came before the first converted name.
TEST_F(HeaderNeedsTest, FirstLookFindsTheNeedsAndTheirPlace) {
  const LookCase cases[] = {
      {"nothing to convert", "#include <stdio.h>\nint x;\n", {}, HeaderPlace::include_line, {"stdio.h"}, {}},
      {"calls and names", "#include <stdio.h>\nHANDLE_T h; int p = getpid();\n", {"windows.h", "process.h"},
       HeaderPlace::include_line, {"stdio.h"}, {}},
      {"comments and literals hold no names",
       "/* getpid() */ // HANDLE_T\n#include <stdio.h>\nchar *s = \"getpid()\\\" HANDLE_T\"; char c = '\\'';\n", {},
       HeaderPlace::include_line, {"stdio.h"}, {}},
      {"an include in a comment is none", "/*\n#include <sys/socket.h>\n*/\nclose(s);\n", {}, HeaderPlace::first_line,
       {}, {}},
      {"a conversion before every include", "int p(void) { return getpid(); }\n#include <stdio.h>\n", {"process.h"},
       HeaderPlace::first_line, {}, {}},
      {"the first include inside a conditional",
       "#ifdef HAVE_CONFIG_H\n#include <config.h>\n#endif\n#include <stdio.h>\nint p = getpid();\n", {"process.h"},
       HeaderPlace::include_line, {"stdio.h"}, {}},
      {"names on a conditional line are none", "#if defined(getpid)\n#endif\n#include <stdio.h>\n", {},
       HeaderPlace::include_line, {"stdio.h"}, {}},
      {"an include's replacement, winsock2.h first",
       "#include <stdio.h>\nHANDLE_T h;\n#include <sys/socket.h>\nint c = close(s);\n",
       {"winsock2.h", "windows.h", "ws2tcpip.h"}, HeaderPlace::include_line, {"stdio.h"}, {}},
      {"the file's own Windows header", "#include <windows.h>\nHANDLE_T h;\n", {"windows.h"},
       HeaderPlace::include_line, {"windows.h"}, {}},
      {"names of a deleted header after its include", "DIR *before;\n#include <dirent.h>\nDIR *d;\n", {},
       HeaderPlace::include_line, {}, {"dirent.h"}},
      {"a deleted header whose names stay unused", "#include <dirent.h>\nint d;\n", {}, HeaderPlace::include_line, {},
       {}},
  };
  for (const LookCase& c : cases) {
    // Pieces of one byte cross every token.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{4096}}) {
      // With one-byte pieces no identifier ends inside its piece, so each is gathered in word_; a
      // piece of 4096 holds any of these texts whole and takes the shortcut in feed. Both ways
      // must give the same needs.
      const HeaderNeeds needs = looked_over(c.text, piece);
      EXPECT_TRUE(needs.looked_over);
      EXPECT_EQ(needs.needed, c.needed) << c.label;
      EXPECT_EQ(needs.place, c.place) << c.label;
      EXPECT_EQ(std::vector<std::string>(needs.win32_included.begin(), needs.win32_included.end()), c.own) << c.label;
      EXPECT_EQ(std::vector<std::string>(needs.named_deleted.begin(), needs.named_deleted.end()), c.named_deleted)
          << c.label;
      EXPECT_TRUE(needs.included.empty()) << c.label << ": the scan keeps its own";
    }
  }
}

}  // namespace
