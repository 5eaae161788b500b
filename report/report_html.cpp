// report.html: the totals, two bar charts in inline SVG, and the files by
// hand-work places with their places as path:line: name lines.
#include "report_html.h"

#include <algorithm>

#include "api_areas.h"
#include "json_text.h"

namespace report {

namespace {

// Builds the page as one growing string: head, totals and bar charts, then the compile results
// when there are some, then the table of files. The head, the totals and the first two charts
// gather in memory; from the tables on, the text goes to the Drain after each file and inside long
// texts. A drained string may come back empty, so the code here only appends and never goes back
// into `out`. Text taken from logs passes through append_escaped or escaped first; numbers and
// fixed words go in as they are.
constexpr std::int64_t ROW_HEIGHT = 22;
constexpr std::int64_t LABEL_WIDTH = 190;

// The class names here are shared with the markup: status cells take theirs from status_name, so
// `.failed`, `.cut-short` and `.unreadable` have to match its words, and a chart's class picks its
// bar colour.
constexpr const char* STYLE =
    "body{font-family:sans-serif;margin:2em;color:#222;max-width:70em}"
    "h1{font-size:1.6em}h2{font-size:1.2em;margin-top:1.6em}"
    "table{border-collapse:collapse}td,th{padding:.2em .7em;text-align:left;border-bottom:1px solid #ddd}"
    "td.n,th.n{text-align:right}"
    ".failed{color:#a00}.cut-short,.unreadable{color:#a60}"
    "svg text{font-size:13px;font-family:sans-serif}"
    ".bar{fill:#3b6ea8}.areas .bar{fill:#c0692b}"
    "table#files{width:100%}"
    "pre{background:#f6f6f6;padding:.5em;margin:.2em 0 1em;white-space:pre-wrap;overflow-wrap:anywhere}";
// Only on a page with compile results: any other page stays as it was.
constexpr const char* COMPILE_STYLE = ".compile .bar{fill:#5a8f3c}";

// With `drain`, `out` is handed over whenever it grows past DRAIN_AT.
void append_escaped(std::string& out, std::string_view text, const Drain* drain = nullptr) {
  // The position moves inside the loop because a character outside ASCII takes several bytes:
  // append_utf8_character is given its start and returns where to go on.
  for (std::size_t at = 0; at < text.size();) {
    // Tested before each character, so that a message far longer than DRAIN_AT is still handed
    // over in pieces.
    if (drain != nullptr && out.size() >= DRAIN_AT) (*drain)(out);
    const char c = text[at];
    if (static_cast<unsigned char>(c) >= 0x80) {
      at = append_utf8_character(out, text, at);
      continue;
    }
    ++at;
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      // Tab and newline pass, since the places stand in a pre block. Other bytes below 0x20, a
      // carriage return among them, become U+FFFD, written as its three UTF-8 bytes.
      default:
        // Control bytes are not allowed in an HTML document.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') out += "\xEF\xBF\xBD";
        else out += c;
    }
  }
}

// For short texts used inside a larger expression. It passes no drain, so the result is whole in
// memory.
std::string escaped(std::string_view text) {
  std::string out;
  append_escaped(out, text);
  return out;
}

std::string number(std::int64_t value) { return std::to_string(value); }

struct Bar {
  std::string label;
  std::int64_t count;
};

// Appends one SVG with a row per bar: the label ends 6 pixels left of x = 190, the bar starts at
// 190, and the count follows 6 pixels after the bar. Bars are scaled to the largest count of this
// chart alone, so lengths do not compare between charts. Three bars give a height of 3 x 22 + 4 =
// 70.
void bar_chart(std::string& out, const char* id, const char* title, const std::vector<Bar>& bars) {
  std::int64_t largest = 0;
  for (const Bar& bar : bars) largest = std::max(largest, bar.count);
  const std::int64_t height = ROW_HEIGHT * static_cast<std::int64_t>(bars.size()) + 4;
  // 190 for the labels, 400 for the longest bar and 80 to leave room for the count behind it: 670
  // in all.
  const std::int64_t width = LABEL_WIDTH + BAR_WIDTH + 80;
  out += "<svg id=\"" + std::string(id) + "\" class=\"" + (std::string(id) == "categories" ? "categories" : id) +
         "\" role=\"img\" aria-label=\"" + escaped(title) + "\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
         number(width) + "\" height=\"" + number(height) + "\" viewBox=\"0 0 " + number(width) + " " + number(height) +
         "\">\n";
  std::int64_t y = 2;
  for (const Bar& bar : bars) {
    const std::int64_t bar_w = bar_width(bar.count, largest);
    out += "<text x=\"" + number(LABEL_WIDTH - 6) + "\" y=\"" + number(y + 15) + "\" text-anchor=\"end\">" +
           escaped(bar.label) + "</text>";
    // The data attributes keep the exact label and count, since the width is rounded down and can
    // be 0 for a small count.
    out += "<rect class=\"bar\" data-label=\"" + escaped(bar.label) + "\" data-count=\"" + number(bar.count) +
           "\" x=\"" + number(LABEL_WIDTH) + "\" y=\"" + number(y + 2) + "\" width=\"" + number(bar_w) +
           "\" height=\"" + number(ROW_HEIGHT - 6) + "\"/>";
    out += "<text x=\"" + number(LABEL_WIDTH + bar_w + 6) + "\" y=\"" + number(y + 15) + "\">" + number(bar.count) +
           "</text>\n";
    y += ROW_HEIGHT;
  }
  out += "</svg>\n";
}

void totals_table(std::string& out, const Totals& totals) {
  const auto row = [&](const char* label, std::int64_t value, const char* unit = "") {
    out += "<tr><th>" + std::string(label) + "</th><td class=\"n\">" + number(value) + unit + "</td></tr>\n";
  };
  out += "<table id=\"totals\">\n";
  row("Files", totals.files);
  row("Converted completely", totals.complete);
  row("Failed", totals.failed);
  row("Logs cut short", totals.cut_short);
  row("Logs not readable", totals.unreadable);
  row("Input lines", totals.input_lines);
  row("Output lines", totals.output_lines);
  row("Converted lines", totals.converted_lines);
  row("Converted share of the output", percent_of(totals.converted_lines, totals.output_lines), " %");
  row("Conversions", totals.conversions);
  row("Hand-work places", totals.hand_work_places);
  out += "</table>\n";
}

// The switch has no default, so a compiler can warn when a new status gets no case; the empty text
// at the end is only for a value outside the enum.
std::string status_text(const FileSummary& file) {
  switch (file.status) {
    case RunStatus::complete: return "converted";
    case RunStatus::failed:
      return "failed at step " + number(file.failed_step) + " (code " + number(file.failed_code) + ")";
    case RunStatus::cut_short: return "log cut short after step " + number(file.last_step);
    case RunStatus::unreadable: return "log not readable";
  }
  return {};
}

// The sort moves these small rows and leaves the store's summaries in place; `file` is the index
// that the store needs later for the failure message and the places.
struct Row {
  std::size_t file;
  std::string shown;  // the file's name as the table shows it
};

void file_table(std::string& out, ReportStore& store, const Roots& roots, const Drain& drain) {
  const std::vector<FileSummary>& files = store.files();
  std::vector<Row> rows;
  rows.reserve(files.size());
  for (std::size_t index = 0; index < files.size(); ++index) {
    const FileSummary& file = files[index];
    // A log without a header names no output path, so the log's own path is shown instead. In a
    // tree run locate cuts off the output root, which keeps this column short; the places below
    // carry full paths.
    rows.push_back({index, !file.output_path.empty() ? locate(roots, file, Side::output).path : file.log_path});
  }
  // Most hand work first, then by name: b with 5 places, c with none and a with 5 come out as a,
  // b, c. Files equal in both keep the store's order.
  std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
    const std::int64_t places_a = files[a.file].hand_work_places, places_b = files[b.file].hand_work_places;
    return places_a != places_b ? places_a > places_b : a.shown < b.shown;
  });
  out += "<table id=\"files\">\n<tr><th>File</th><th>Status</th><th class=\"n\">Input lines</th>"
         "<th class=\"n\">Output lines</th><th class=\"n\">Converted</th><th class=\"n\">Hand-work places</th></tr>\n";
  for (const Row& row : rows) {
    const FileSummary& file = files[row.file];
    out += "<tr><td>";
    append_escaped(out, row.shown, &drain);
    out += "</td><td class=\"" + std::string(status_name(file.status)) + "\">" + escaped(status_text(file)) + "</td>";
    // Dashes and not zeros when the log has no statistics, so that unknown line counts do not read
    // as an empty file.
    if (file.has_statistics)
      out += "<td class=\"n\">" + number(file.input_lines) + "</td><td class=\"n\">" + number(file.output_lines) +
             "</td><td class=\"n\">" + number(file.converted_lines) + " (" +
             number(percent_of(file.converted_lines, file.output_lines)) + " %)</td>";
    else
      out += "<td class=\"n\">-</td><td class=\"n\">-</td><td class=\"n\">-</td>";
    out += "<td class=\"n\">" + number(file.hand_work_places) + "</td></tr>\n";
    const std::string failure_message = store.failure_message(row.file);
    if (!failure_message.empty() || file.hand_work_places > 0) {
      out += "<tr><td colspan=\"6\">";
      if (!failure_message.empty()) {
        out += "<div class=\"failed\">";
        append_escaped(out, failure_message, &drain);
        out += "</div>";
      }
      if (file.hand_work_places > 0) {
        out += "<pre>";
        // Worked out once per file, since every place of the file uses one of the two: index 0 is
        // the input path, index 1 the output path.
        const std::string paths[2] = {full_path(roots, locate(roots, file, Side::input)),
                                      full_path(roots, locate(roots, file, Side::output))};
        store.places_listed(row.file, [&](const Place& place) {
          append_escaped(out, paths[place.side == Side::output ? 1 : 0], &drain);
          out += ":" + number(place.line) + ": ";
          // Only one of the two pointers is set, so this test has to come before either is
          // followed.
          if (place.conversion != nullptr) {
            append_escaped(out, place.conversion->name, &drain);
          } else {
            append_escaped(out, place.finding->id, &drain);
            out += ' ';
            append_escaped(out, place.finding->text, &drain);
          }
          out += '\n';
          // One file can have very many places, so the text is also handed over within the list,
          // not just after the file.
          if (out.size() >= DRAIN_AT) drain(out);
        });
        out += "</pre>";
      }
      out += "</td></tr>\n";
    }
    drain(out);
  }
  out += "</table>\n";
}

// The compile check: the files by result, then each file that does not
// compile with its first errors as path:line: message lines.
void compile_section(std::string& out, const CompileResults& compile, const Roots& roots, const Drain& drain) {
  // Named in full, as the places of the files are.
  const auto shown = [&](const std::string& path) {
    // Takes a leading slash or a drive such as C: as absolute. Any other path gets the output root
    // in front: a/b.c under /out is shown as /out/a/b.c. Without an output root it stays as
    // written.
    const bool absolute = path.starts_with('/') || (path.size() > 2 && path[1] == ':');
    return absolute || roots.output_root.empty() ? path : roots.output_root + '/' + path;
  };
  out += "<h2>Win32 compile: files by result</h2>\n";
  std::vector<Bar> bars;
  // Names and counts share one index, so both arrays have to keep the same order.
  for (std::size_t i = 0; i < COMPILE_BUCKET_COUNT; ++i) bars.push_back({COMPILE_BUCKET_NAMES[i], compile.per_bucket[i]});
  bar_chart(out, "compile", "Win32 compile: files by result", bars);
  out += "<p>Unmarked errors (outside every place the converter marked): " +
         number(static_cast<std::int64_t>(compile.unmarked_errors.size())) + "</p>\n";
  out += "<table id=\"compile-files\">\n<tr><th>File</th><th>Win32 compile</th></tr>\n";
  for (const CompiledFile& file : compile.files) {
    out += "<tr><td>";
    append_escaped(out, file.path, &drain);
    out += "</td><td>" + escaped(outcome_text(file)) + "</td></tr>\n";
    // The second row is written only for a file with errors to show, so a file that compiles takes
    // a single line.
    if (!file.first_errors.empty()) {
      out += "<tr><td colspan=\"2\"><pre>";
      for (const CompileMessage& m : file.first_errors) {
        append_escaped(out, shown(m.path), &drain);
        out += ":" + number(m.line) + ": ";
        append_escaped(out, m.message, &drain);
        out += '\n';
      }
      out += "</pre></td></tr>\n";
    }
    drain(out);
  }
  out += "</table>\n";
}

}  // namespace

// Multiplies before dividing, because count / largest in whole numbers would be 0 for every bar
// but the longest. With 3 of 7 the width is 1200 / 7 = 171. The first test also covers a chart
// whose counts are all 0, which would otherwise divide by zero.
std::int64_t bar_width(std::int64_t count, std::int64_t largest) {
  if (largest <= 0 || count <= 0) return 0;
  return count * BAR_WIDTH / largest;
}

void write_report_html(ReportStore& store, const Roots& roots, const Drain& drain, const CompileResults* compile) {
  const Totals& totals = store.totals();
  // The policy forbids loading anything and running scripts; inline styles have to be allowed, or
  // the style block below would have no effect.
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
      "<title>PORTUN report</title>\n<style>";
  out += STYLE;
  if (compile != nullptr && compile->present) out += COMPILE_STYLE;
  out += "</style>\n</head>\n<body>\n<h1>PORTUN report</h1>\n";
  if (!roots.output_root.empty()) out += "<p>Converted tree: " + escaped(roots.output_root) + "</p>\n";
  for (const std::string& rules : rules_of_runs(store.files())) out += "<p>Rules: " + escaped(rules) + "</p>\n";
  totals_table(out, totals);
  out += "<h2>Conversions per category</h2>\n";
  std::vector<Bar> bars;
  // The bar for conversions without a category word appears only when there are some. The
  // string_view makes this a comparison of the text; two plain char pointers would compare
  // addresses.
  for (std::size_t i = 0; i < CATEGORY_COUNT; ++i)
    if (category_of(i) != std::string_view(NO_CATEGORY) || totals.per_category[i] > 0)
      bars.push_back({category_of(i), totals.per_category[i]});
  bar_chart(out, "categories", "Conversions per category", bars);
  out += "<h2>Hand-work places per area of the API</h2>\n";
  bars.clear();
  // Areas with a count of 0 keep their row, so the chart has the same rows in every report.
  for (std::size_t i = 0; i < AREA_COUNT; ++i) bars.push_back({AREAS[i].title, totals.per_area[i]});
  bar_chart(out, "areas", "Hand-work places per area of the API", bars);
  if (compile != nullptr && compile->present) compile_section(out, *compile, roots, drain);
  out += "<h2>Files by hand-work places</h2>\n";
  file_table(out, store, roots, drain);
  out += "</body>\n</html>\n";
  // Hands over the closing tags and whatever no earlier drain has taken.
  drain(out);
}

}  // namespace report
