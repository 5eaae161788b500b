// The headers a run's conversions need, and the after-including clause.
#include "header_needs.h"

#include <algorithm>
#include <cstring>

#include "rule_needs.h"
#include "rule_registry.h"
#include "run_record.h"

namespace {

// Answers which rule applies to a name after the includes passed so far, and turns the needs of
// applied rules into Win32 include text. Lookups start from the registry's own and step along its
// chain past rules whose after-including clause is not met. Needed headers gather through
// add_need, which keeps them unique and winsock2.h in front; headers_to_add then drops those
// already there, and header_block_text writes the rest and records them in HeaderNeeds, so that a
// later call does not repeat them.
constexpr std::string_view WINSOCK2 = "winsock2.h";

// Headers that include windows.h whatever the program defines before them.
constexpr std::string_view WINDOWS_INCLUDERS[] = {
    "windows.h", "winsock2.h", "winsock.h",  "ws2tcpip.h", "mswsock.h",  "iphlpapi.h", "winbase.h",
    "windef.h",  "winnt.h",    "winuser.h",  "winreg.h",   "wininet.h",  "winioctl.h", "winerror.h",
    "shlobj.h",  "shellapi.h", "shlwapi.h",  "tlhelp32.h", "psapi.h",    "dbghelp.h",  "objbase.h",
    "ole2.h",    "commctrl.h", "mmsystem.h", "lm.h",       "wincrypt.h", "userenv.h",  "aclapi.h",
};

bool name_is(const char* rule_name, const char* name, std::size_t length) {
  // The name is a stretch of the text without a terminator, hence the length. The check for the
  // end of rule_name turns away longer names: "clo" matches the first 3 bytes of "close", but the
  // next one is 's'.
  return std::strncmp(rule_name, name, length) == 0 && rule_name[length] == '\0';
}

}  // namespace

bool is_windows_header(std::string_view header) {
  return std::find(std::begin(WINDOWS_INCLUDERS), std::end(WINDOWS_INCLUDERS), header) != std::end(WINDOWS_INCLUDERS);
}

std::vector<std::string_view> rule_needs(const RuleRegistry& registry, const ConversionRule& rule) {
  std::vector<std::string_view> needs;
  const RuleClauses* clauses = clauses_of(registry, &rule);
  if (clauses == nullptr) return needs;
  // The views point into the registry's clauses, so they must not outlive it.
  for (std::size_t i = 0; i < clauses->need_count; ++i) needs.emplace_back(clauses->needs[i]);
  return needs;
}

bool after_including_met(const RuleRegistry& registry, const ConversionRule& rule,
                         const std::set<std::string, std::less<>>& included) {
  const RuleClauses* clauses = clauses_of(registry, &rule);
  if (clauses == nullptr || clauses->after_count == 0) return true;
  for (std::size_t i = 0; i < clauses->after_count; ++i)
    if (included.contains(std::string_view(clauses->after_including[i]))) return true;
  return false;
}

const ConversionRule* rule_lookup_after(const RuleRegistry& registry, const std::set<std::string, std::less<>>& included,
                                        std::uint32_t mask, const char* name, std::size_t length) {
  const ConversionRule* rule = rule_lookup(registry, mask, name, length);
  // The chain holds every rule of the name, in lookup order, from the one found on.
  while (rule != nullptr && !after_including_met(registry, *rule, included)) {
    do {
      // The chain may also hold other names and kinds, so both are checked again before the clause
      // of the next candidate is tried.
      rule = rule->link;
    } while (rule != nullptr && ((rule->kind & mask) == 0 || !name_is(rule->name, name, length)));
  }
  return rule;
}

const ConversionRule* run_rule_lookup(const ConverterRun& run, std::uint32_t mask, const char* name,
                                      std::size_t length) {
  if (run.header_needs == nullptr) return rule_lookup(*run.registry, mask, name, length);
  return rule_lookup_after(*run.registry, run.header_needs->included, mask, name, length);
}

void add_need(std::vector<std::string>& list, std::string_view header) {
  if (std::find(list.begin(), list.end(), header) != list.end()) return;
  if (header == WINSOCK2) {
    // Only winsock2.h jumps the queue: windows.h, then winsock2.h, then ws2tcpip.h gives
    // winsock2.h, windows.h, ws2tcpip.h.
    list.insert(list.begin(), std::string(header));
    return;
  }
  list.emplace_back(header);
}

std::vector<std::string> headers_to_add(const HeaderNeeds& needs, const std::vector<std::string>& wanted) {
  std::vector<std::string> headers;
  for (const std::string& header : wanted)
    if (!needs.added.contains(header) && !needs.win32_included.contains(header)) add_need(headers, header);
  return headers;
}

std::string header_block_text(HeaderNeeds& needs, const std::vector<std::string>& headers, bool windows_follows,
                              std::size_t& lines) {
  std::string text;
  const bool windows = windows_follows ||
                       std::any_of(headers.begin(), headers.end(), [](const std::string& h) { return is_windows_header(h); });
  // The defines work only ahead of the first Windows header, and once is enough for the run. The
  // first block with windows.h alone thus adds 9 + 1 lines, a later one with process.h alone adds
  // 1.
  if (windows && !needs.defines_written) {
    text += WINDOWS_HEADER_DEFINES;
    lines += WINDOWS_HEADER_DEFINES_LINES;
    needs.defines_written = true;
  }
  for (const std::string& header : headers) {
    text += "#include <" + header + ">\n";
    ++lines;
    needs.added.insert(header);
  }
  return text;
}
