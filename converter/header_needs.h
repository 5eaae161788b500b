// The Win32 headers a run's conversions need, and the includes the file has
// passed, for a registry whose rules carry clauses (`needs`, `after
// including`). A run without clauses has none of this: its record's
// `header_needs` stays null and every lookup is the registry's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tested_names.h"
#include "conversion_rule.h"

struct ConverterRun;
struct RuleRegistry;

// Where the headers go that the first look found.
enum class HeaderPlace {
  include_line,  // the Win32 side of the first include line outside every conditional, before any conversion
  first_line,    // a block of their own before the first line
};

struct HeaderNeeds {
  // Known before the scan when the input could be looked over first (a
  // regular file); otherwise they grow as the scan applies rules.
  bool looked_over = false;
  HeaderPlace place = HeaderPlace::include_line;
  std::vector<std::string> needed;           // in the order first needed
  std::set<std::string, std::less<>> win32_included;  // included by the file itself, kept on Win32
  // Deleted headers whose declared names the file uses (first look only).
  std::set<std::string, std::less<>> named_deleted;

  // The scan's state.
  std::set<std::string, std::less<>> included;  // every include line passed, any rule
  std::set<std::string, std::less<>> added;     // put into the Win32 text already
  bool place_passed = false;  // no later place takes the run's headers
  bool converted = false;     // a call or a name rule applied
  bool defines_written = false;
  int conditional_depth = 0;
  // What the enclosing conditionals test as defined: a mark on such a name
  // is left out there.
  TestedNames tested;
  // The headers put in at the statement being scanned, for its Win32 side.
  std::string pending;
  std::size_t pending_lines = 0;
};

// The three defines that keep the Windows headers' macros (min, max, ERROR
// and the like) off the program's names, each under #ifndef.
inline constexpr char WINDOWS_HEADER_DEFINES[] =
    "#ifndef WIN32_LEAN_AND_MEAN\n#define WIN32_LEAN_AND_MEAN\n#endif\n"
    "#ifndef NOMINMAX\n#define NOMINMAX\n#endif\n"
    "#ifndef NOGDI\n#define NOGDI\n#endif\n";
inline constexpr std::size_t WINDOWS_HEADER_DEFINES_LINES = 9;

// Whether including `header` brings in windows.h and its macros.
bool is_windows_header(std::string_view header);

// The needs of `rule`, in order; empty for a rule without clauses.
std::vector<std::string_view> rule_needs(const RuleRegistry& registry, const ConversionRule& rule);

// Whether `rule` may apply after the includes in `included`: it has no
// after-including clause, or one of its headers is there.
bool after_including_met(const RuleRegistry& registry, const ConversionRule& rule,
                         const std::set<std::string, std::less<>>& included);

// rule_lookup with the after-including clause: a rule whose headers
// `included` lacks is passed over for the next rule of that name and mask.
const ConversionRule* rule_lookup_after(const RuleRegistry& registry, const std::set<std::string, std::less<>>& included,
                                        std::uint32_t mask, const char* name, std::size_t length);

// The run's lookup: rule_lookup, with the clause when the run has clauses.
const ConversionRule* run_rule_lookup(const ConverterRun& run, std::uint32_t mask, const char* name,
                                      std::size_t length);

// Adds `header` to `list` unless it is there; winsock2.h goes ahead of
// windows.h, which would otherwise bring in the older socket header.
void add_need(std::vector<std::string>& list, std::string_view header);

// The headers of `wanted` that are neither added nor the file's own,
// winsock2.h first.
std::vector<std::string> headers_to_add(const HeaderNeeds& needs, const std::vector<std::string>& wanted);

// The Win32 text that puts `headers` in: the defines first when one of
// them is a Windows header, or `windows_follows` says that the file's own
// includes bring one in after, and they were not written yet. Marks the
// headers added and the defines written; adds the text's lines to `lines`.
std::string header_block_text(HeaderNeeds& needs, const std::vector<std::string>& headers, bool windows_follows,
                              std::size_t& lines);
