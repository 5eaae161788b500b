// report.json, in the layout the README documents.
#include "report_json.h"

#include "api_areas.h"
#include "json_text.h"

namespace report {

namespace {

// Writes the whole report as one JSON object: schema and roots, the totals, one object per file
// and, when there are any, the compile results. The JsonWriter appends to a string that
// write_report_json owns, and that string goes to the Drain after each file and can go there
// inside long texts. Each key call must be followed by exactly one value, be it a text, a number,
// a null, an object or an array. A file's conversions, findings and notes come from the store
// through callbacks, one at a time, so this code never collects them.
constexpr int SCHEMA_VERSION = 1;

// The key is written even when the text is empty, with null as its value, so a reader finds the
// same keys in every file's object.
void optional_text(JsonWriter& json, const char* name, const std::string& text) {
  json.key(name);
  if (text.empty()) json.null();
  else json.string(text);
}

// A null base means that `path` stands by itself; otherwise `path` is relative to the root that
// the base names.
void location_fields(JsonWriter& json, const Location& location) {
  json.key("base");
  if (location.base == nullptr) json.null();
  else json.string(location.base);
  json.field("path", location.path);
}

// The index serves twice: for the summary, and to ask the store for this file's failure message
// and entries. The summary is held by reference throughout, so the store's list must not change
// during the callbacks.
void write_file(JsonWriter& json, ReportStore& store, std::size_t index, const Roots& roots) {
  const FileSummary& file = store.files()[index];
  json.begin_object();
  json.field("log", file.log_path);
  optional_text(json, "source", file.input_path);
  optional_text(json, "output", file.output_path);
  json.field("status", status_name(file.status));
  json.field("last_step", file.last_step);
  // Step and code are null unless the run failed, so their default of 0 cannot be taken for a real
  // step or code.
  json.key("failed_step");
  if (file.status == RunStatus::failed) json.number(file.failed_step);
  else json.null();
  json.key("failed_code");
  if (file.status == RunStatus::failed) json.number(file.failed_code);
  else json.null();
  optional_text(json, "message", store.failure_message(index));
  json.field("user_tables", file.user_tables);
  // Only for a run given --rules: the report of any other run stays as it was.
  if (!file.rules.empty()) json.field("rules", file.rules);
  json.key("lines");
  // Null tells a log without statistics from a run that really counted 0 lines.
  if (file.has_statistics) {
    json.begin_object(true);
    json.field("input", file.input_lines);
    json.field("output", file.output_lines);
    json.field("converted", file.converted_lines);
    json.field("converted_percent", percent_of(file.converted_lines, file.output_lines));
    json.end_object();
  } else {
    json.null();
  }
  json.field("history_lines", file.history_lines);
  json.field("hand_work_places", file.hand_work_places);
  const Location output = locate(roots, file, Side::output);
  json.key("conversions");
  json.begin_array();
  // The callback runs between begin_array and end_array, so each call adds one element; a file
  // without conversions gives an empty array.
  store.conversions(index, [&](const Conversion& conversion) {
    json.begin_object(true);
    json.field("line", conversion.output_line);
    json.field("category", conversion.category);
    json.field("name", conversion.name);
    json.end_object();
  });
  json.end_array();
  json.key("findings");
  json.begin_array();
  store.findings(index, [&](const Finding& finding) {
    json.begin_object(true);
    json.field("id", finding.id);
    json.field("step", finding.step);
    json.field("file", finding.file);
    json.field("line", finding.line);
    json.field("text", finding.text);
    // `file` and `line` above are as the step gave them; `about` and `about_line` say which side
    // is meant and the line in that side's file, which is the pair to use for finding the spot.
    json.field("about", finding.side == Side::output ? "output" : "input");
    json.field("about_line", finding.side_line);
    json.end_object();
  });
  json.end_array();
  json.key("notes");
  json.begin_array();
  store.notes(index, [&](const StepNote& note) {
    json.begin_object(true);
    json.field("id", note.id);
    json.field("step", note.step);
    json.field("text", note.text);
    json.end_object();
  });
  json.end_array();
  json.key("source_location");
  json.begin_object(true);
  location_fields(json, locate(roots, file, Side::input));
  json.end_object();
  json.key("output_location");
  json.begin_object(true);
  location_fields(json, output);
  json.end_object();
  json.end_object();
}

void write_totals(JsonWriter& json, const Totals& totals) {
  json.begin_object();
  json.field("files", totals.files);
  json.field("complete", totals.complete);
  json.field("failed", totals.failed);
  json.field("cut_short", totals.cut_short);
  json.field("unreadable", totals.unreadable);
  json.field("input_lines", totals.input_lines);
  json.field("output_lines", totals.output_lines);
  json.field("converted_lines", totals.converted_lines);
  json.field("converted_percent", percent_of(totals.converted_lines, totals.output_lines));
  json.field("conversions", totals.conversions);
  json.field("findings", totals.findings);
  json.field("hand_work_places", totals.hand_work_places);
  json.key("conversions_per_category");
  json.begin_object(true);
  // Every category gets its key, also with a count of 0 and also the one for no category word,
  // which the HTML page leaves out when it is empty.
  for (std::size_t i = 0; i < CATEGORY_COUNT; ++i) json.field(category_of(i), totals.per_category[i]);
  json.end_object();
  json.key("hand_work_places_per_area");
  json.begin_object(true);
  for (std::size_t i = 0; i < AREA_COUNT; ++i) json.field(AREAS[i].key, totals.per_area[i]);
  json.end_object();
  json.key("findings_per_step");
  json.begin_object(true);
  // The keys are the step numbers as text, "0" to "6", matching the seven slots of
  // per_step_findings; "0" holds the findings outside any step.
  for (int step = 0; step <= 6; ++step) json.field(std::to_string(step), totals.per_step_findings[step]);
  json.end_object();
  json.end_object();
}

void write_compile_message(JsonWriter& json, const CompileMessage& m) {
  json.begin_object(true);
  json.field("path", m.path);
  json.field("line", m.line);
  json.field("message", m.message);
  json.field("marked", m.marked);
  json.end_object();
}

void write_compile(JsonWriter& json, const CompileResults& compile) {
  json.begin_object();
  json.key("files_by_result");
  json.begin_object(true);
  for (std::size_t i = 0; i < COMPILE_BUCKET_COUNT; ++i) json.field(COMPILE_BUCKET_NAMES[i], compile.per_bucket[i]);
  json.end_object();
  // Only the number of unmarked errors is written here; the messages listed under each file are
  // its first errors, marked or not.
  json.field("unmarked_errors", static_cast<std::int64_t>(compile.unmarked_errors.size()));
  json.key("files");
  json.begin_array();
  for (const CompiledFile& file : compile.files) {
    json.begin_object();
    json.field("path", file.path);
    // Takes its word from the same table as the keys of files_by_result, so a reader can match a
    // file to its count by name.
    json.field("result", COMPILE_BUCKET_NAMES[static_cast<int>(bucket_of(file))]);
    json.field("unconverted", file.unconverted);
    json.field("errors", file.errors);
    json.field("unmarked", file.unmarked);
    json.field("warnings", file.warnings);
    json.key("first_errors");
    json.begin_array();
    for (const CompileMessage& m : file.first_errors) write_compile_message(json, m);
    json.end_array();
    json.end_object();
  }
  json.end_array();
  json.end_object();
}

}  // namespace

void write_report_json(ReportStore& store, const Roots& roots, const Drain& drain, const CompileResults* compile) {
  // Declared before the writer, which appends to it and so must not outlive it.
  std::string out;
  JsonWriter json(out, &drain);
  json.begin_object();
  json.field("schema", "portun-report");
  json.field("version", SCHEMA_VERSION);
  optional_text(json, "output_root", roots.output_root);
  optional_text(json, "source_root", roots.source_root);
  json.key("totals");
  write_totals(json, store.totals());
  json.key("files");
  json.begin_array();
  for (std::size_t index = 0; index < store.files().size(); ++index) {
    write_file(json, store, index, roots);
    // Handing over after each file keeps the memory needed from growing with the number of files.
    drain(out);
  }
  json.end_array();
  // Only for a tree run that checked compiles: any other report stays as it was.
  if (compile != nullptr && compile->present) {
    json.key("compile");
    write_compile(json, *compile);
  }
  json.end_object();
  drain(out);
}

}  // namespace report
