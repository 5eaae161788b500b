// report.sarif: one run of one tool component, a rule per category of place.
#include "report_sarif.h"

#include <map>

#include "json_text.h"
#include "messages.h"
#include "pipeline_steps.h"

namespace report {

namespace {

constexpr const char* SCHEMA_URI = "https://json.schemastore.org/sarif-2.1.0.json";
// Stands both in the rule and in the `ruleId` of its results, which have to agree.
constexpr const char* UNMARKED_ERROR_RULE = "WIN32-COMPILE-UNMARKED";

// A finding that only asks the user to check something is a note; hand work,
// the converter's marks included, is a warning.
const char* rule_level(std::string_view rule) {
  // An id without an entry in the message table has no finding kind and counts as a warning.
  const MessageEntry* message = find_message(rule);
  return message != nullptr && message->finding == FindingKind::note ? "note" : "warning";
}

// Exactly one of the place's two pointers is set. The finding is used without a test when there is
// no conversion, so a place with neither must not get here.
std::string rule_of(const Place& place) {
  return place.conversion != nullptr ? std::string(HAND_WORK_CATEGORY) : place.finding->id;
}

std::string step_title(int step) {
  // Steps count from 1 while the table starts at 0: step 3 takes entry 2. A number outside the
  // table gives a general wording instead of a read past its end.
  if (step < 1 || step > static_cast<int>(PIPELINE_STEP_COUNT)) return "a step";
  return "step " + std::to_string(step) + " (" + PIPELINE_STEP_NAMES[step - 1].title + ")";
}

// `step` is used for findings only; for the hand-work rule the text is fixed and the argument has
// no effect.
void write_rule(JsonWriter& json, const std::string& id, int step) {
  json.begin_object();
  json.field("id", id);
  json.key("shortDescription");
  json.begin_object(true);
  if (id == HAND_WORK_CATEGORY)
    json.field("text", "A call, name or header the converter marked: it needs hand work for Win32.");
  else
    json.field("text", "A finding of " + step_title(step) + ".");
  json.end_object();
  json.key("defaultConfiguration");
  json.begin_object(true);
  json.field("level", rule_level(id));
  json.end_object();
  json.end_object();
}

// One location: a path under the root named `base`, or with no base an
// absolute path, and its line when known.
void write_locations(JsonWriter& json, const char* base, const std::string& path, std::int64_t line) {
  json.key("locations");
  json.begin_array();
  json.begin_object(true);
  json.key("physicalLocation");
  json.begin_object(true);
  json.key("artifactLocation");
  json.begin_object(true);
  if (base != nullptr) {
    // The path stays relative here; a reader of the report joins it to the root that
    // `originalUriBaseIds` gives for this base.
    json.field("uri", percent_encoded(path));
    json.field("uriBaseId", base);
  } else {
    std::string uri = Roots::uri_of(path);
    // uri_of() ends its result with '/', so "/usr/a.h" would otherwise be named as the folder
    // "a.h/".
    uri.pop_back();  // a file, not a folder
    json.field("uri", uri);
  }
  json.end_object();
  // SARIF counts lines from 1, so 0 or less means the line is not known and the region is left
  // out.
  if (line >= 1) {
    json.key("region");
    json.begin_object(true);
    json.field("startLine", line);
    json.end_object();
  }
  json.end_object();
  json.end_object();
  json.end_array();
}

void write_location(JsonWriter& json, const Roots& roots, const FileSummary& file, const Place& place) {
  const Location location = locate(roots, file, place.side);
  write_locations(json, location.base, location.path, place.line);
}

void write_unmarked_rule(JsonWriter& json) {
  json.begin_object();
  json.field("id", UNMARKED_ERROR_RULE);
  json.key("shortDescription");
  json.begin_object(true);
  json.field("text", "A Win32 compile error outside every place the converter marked.");
  json.end_object();
  json.key("defaultConfiguration");
  json.begin_object(true);
  json.field("level", "error");
  json.end_object();
  json.end_object();
}

// `rule_index` must be the position of the unmarked rule in the `rules` array, which is the last
// one.
void write_unmarked_error(JsonWriter& json, const CompileMessage& m, std::size_t rule_index) {
  json.begin_object();
  json.field("ruleId", UNMARKED_ERROR_RULE);
  json.field("ruleIndex", static_cast<std::int64_t>(rule_index));
  json.field("level", "error");
  json.key("message");
  json.begin_object(true);
  json.field("text", m.message);
  json.end_object();
  // A file outside OUTDIR (a system header) is named by its absolute path.
  const bool absolute = m.path.starts_with('/') || (m.path.size() > 2 && m.path[1] == ':');
  // "/usr/a.h" and "C:/sdk/a.h" count as absolute and get no base; "src/a.c" is given relative to
  // OUTDIR.
  write_locations(json, absolute ? nullptr : "OUTDIR", m.path, m.line);
  json.end_object();
}

void write_base(JsonWriter& json, const char* id, const std::string& root, const char* what) {
  json.key(id);
  json.begin_object(true);
  // With an unknown root the base is still declared, by its description alone, so the `uriBaseId`
  // of a result always has an entry to refer to.
  if (!root.empty()) json.field("uri", Roots::uri_of(root));
  json.key("description");
  json.begin_object(true);
  json.field("text", what);
  json.end_object();
  json.end_object();
}

}  // namespace

// Goes by the place's rule, as write_rule() does, so a result's level cannot differ from the
// default level of its rule.
const char* sarif_level(const Place& place) { return rule_level(rule_of(place)); }

void write_report_sarif(ReportStore& store, const Roots& roots, const char* version, const Drain& drain,
                        const CompileResults* compile) {
  const bool with_compile = compile != nullptr && compile->present;
  // Rules in a fixed order: hand work first, then findings by message id.
  const std::map<std::string, int>& finding_rules = store.finding_steps();
  // Maps each rule id to its position in the `rules` array written below. With the findings A and
  // B, hand work is 0, A is 1 and B is 2; the unmarked rule, which is not in the map, takes the
  // map's size, 3. Changing the order of the rules means changing both places.
  std::map<std::string, std::size_t> rule_index{{HAND_WORK_CATEGORY, 0}};
  for (const auto& [id, step] : finding_rules) rule_index.emplace(id, rule_index.size());

  // The writer appends to this buffer and `drain` takes the text out of it, so the report need not
  // be held in memory as a whole.
  std::string out;
  JsonWriter json(out, &drain);
  json.begin_object();
  json.field("$schema", SCHEMA_URI);
  json.field("version", "2.1.0");
  json.key("runs");
  json.begin_array();
  json.begin_object();
  json.key("tool");
  json.begin_object();
  json.key("driver");
  json.begin_object();
  json.field("name", "PORTUN");
  json.field("version", version);
  json.key("rules");
  json.begin_array();
  // This and the loop after it must follow the order of `rule_index`, and the unmarked rule must
  // stay last.
  write_rule(json, HAND_WORK_CATEGORY, 3);
  for (const auto& [id, step] : finding_rules) write_rule(json, id, step);
  if (with_compile) write_unmarked_rule(json);
  json.end_array();
  json.end_object();
  json.end_object();
  json.key("originalUriBaseIds");
  json.begin_object();
  write_base(json, "OUTDIR", roots.output_root, "The converted tree: the converter's and steps 5 and 6's findings.");
  write_base(json, "SRCDIR", roots.source_root, "The source tree: steps 1, 2 and 4's findings.");
  json.end_object();
  json.key("results");
  json.begin_array();
  for (std::size_t index = 0; index < store.files().size(); ++index) {
    const FileSummary& file = store.files()[index];
    // The place points into a record that the store reuses, so all that is needed of it is written
    // before the callback returns.
    store.places(index, [&](const Place& place) {
      const std::string rule = rule_of(place);
      json.begin_object();
      // SARIF allows a rule id to be refined after a '/': a marked call "fork" gets the category,
      // then "/fork", while `ruleIndex` still points to the category's rule.
      json.field("ruleId", place.conversion != nullptr ? rule + "/" + place.conversion->name : rule);
      // The lookup finds an entry for each finding, because the store notes the id of every
      // finding in the logs it keeps. A missing id would be inserted as 0, the hand-work rule, and
      // would shift the index of the unmarked rule.
      json.field("ruleIndex", static_cast<std::int64_t>(rule_index[rule]));
      json.field("level", sarif_level(place));
      json.key("message");
      json.begin_object(true);
      if (place.conversion != nullptr)
        json.field("text", place.conversion->name + ": modify by hand for Win32.");
      else
        json.field("text", place.finding->text);
      json.end_object();
      write_location(json, roots, file, place);
      json.end_object();
    });
    // Hands on the text of this file's results before the next file's are added.
    drain(out);
  }
  if (with_compile)
    for (const CompileMessage& m : compile->unmarked_errors) {
      // The map holds all rules but the unmarked one, so its size is that rule's index.
      write_unmarked_error(json, m, rule_index.size());
      drain(out);
    }
  json.end_array();
  // The --rules the runs were given, when any was.
  const std::vector<std::string> rules = rules_of_runs(store.files());
  if (!rules.empty()) {
    json.key("properties");
    json.begin_object();
    json.key("rules");
    json.begin_array();
    for (const std::string& words : rules) json.string(words);
    json.end_array();
    json.end_object();
  }
  json.end_object();
  json.end_array();
  json.end_object();
  // What was written since the last drain, the closing brackets at least, is still in the buffer.
  drain(out);
}

}  // namespace report
