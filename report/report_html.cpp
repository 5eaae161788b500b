// report.html: the totals, two bar charts in inline SVG, and the files by
// hand-work places with their places as path:line: name lines.
#include "report_html.h"

#include <algorithm>

#include "api_areas.h"
#include "json_text.h"

namespace report {

namespace {

// Builds the HTML page in one string and hands it to drain after each file's rows and once at the
// end. write_report_html puts the totals first, then uses bar_chart for the categories and again
// for the areas, and leaves the files to file_table, which collects and sorts all rows before it
// writes one. Text from the logs goes through escaped on its way into the page, while numbers and
// fixed words are added as they are.
constexpr std::int64_t ROW_HEIGHT = 22;
constexpr std::int64_t LABEL_WIDTH = 190;

// The status cell takes its class from status_name, so the colours of .failed, .cut-short and
// .unreadable depend on that function giving these very words.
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

// Makes text fit for both element content and quoted attributes. Since valid_utf8 runs first, the
// switch can go byte by byte: the bytes of a longer character are all 0x80 or above and match none
// of the cases.
std::string escaped(std::string_view text) {
  std::string out;
  for (char c : valid_utf8(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      // Without the cast, a signed char of 0x80 or above would be negative, count as below 0x20
      // and be replaced, which would break every non-ASCII character.
      default:
        // Control bytes are not allowed in an HTML document.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') out += "\xEF\xBF\xBD";
        else out += c;
    }
  }
  return out;
}

std::string number(std::int64_t value) { return std::to_string(value); }

struct Bar {
  std::string label;
  std::int64_t count;
};

// Draws one row per bar, from the top down: the label right-aligned before the bar, the bar scaled
// to the largest count, and the count after its end. The id also picks the class, and with it the
// bar colour.
void bar_chart(std::string& out, const char* id, const char* title, const std::vector<Bar>& bars) {
  std::int64_t largest = 0;
  for (const Bar& bar : bars) largest = std::max(largest, bar.count);
  // The 4 extra units are the margin above and below the rows, of which y starts with 2; nine bars
  // give 22 * 9 + 4 = 202.
  const std::int64_t height = ROW_HEIGHT * static_cast<std::int64_t>(bars.size()) + 4;
  // The 80 units on the right leave room for the count beside the longest bar.
  const std::int64_t width = LABEL_WIDTH + BAR_WIDTH + 80;
  out += "<svg id=\"" + std::string(id) + "\" class=\"" + (std::string(id) == "areas" ? "areas" : "categories") +
         "\" role=\"img\" aria-label=\"" + escaped(title) + "\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
         number(width) + "\" height=\"" + number(height) + "\" viewBox=\"0 0 " + number(width) + " " + number(height) +
         "\">\n";
  std::int64_t y = 2;
  for (const Bar& bar : bars) {
    const std::int64_t bar_w = bar_width(bar.count, largest);
    out += "<text x=\"" + number(LABEL_WIDTH - 6) + "\" y=\"" + number(y + 15) + "\" text-anchor=\"end\">" +
           escaped(bar.label) + "</text>";
    out += "<rect class=\"bar\" data-label=\"" + escaped(bar.label) + "\" data-count=\"" + number(bar.count) +
           "\" x=\"" + number(LABEL_WIDTH) + "\" y=\"" + number(y + 2) + "\" width=\"" + number(bar_w) +
           "\" height=\"" + number(ROW_HEIGHT - 6) + "\"/>";
    // The count moves with the bar's end; for a bar of width 0 it stands at 190 + 6 = 196.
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

std::string status_text(const FileReport& file) {
  switch (file.status) {
    case RunStatus::complete: return "converted";
    case RunStatus::failed:
      return "failed at step " + number(file.failed_step) + " (code " + number(file.failed_code) + ")";
    case RunStatus::cut_short: return "log cut short after step " + number(file.last_step);
    case RunStatus::unreadable: return "log not readable";
  }
  // Reached only for a value outside the enumerators; the switch has no default, so compilers can
  // warn when a new status is not handled.
  return {};
}

struct Row {
  // Points into the caller's vector, which must stay unchanged while the rows are in use.
  const FileReport* file;
  std::vector<Place> places;
  std::string shown;  // the file's name as the table shows it
};

void file_table(std::string& out, const std::vector<FileReport>& files, const Roots& roots, const Drain& drain) {
  std::vector<Row> rows;
  for (const FileReport& file : files) {
    Row row{&file, hand_work_places(file), {}};
    // A log that named no output file is listed under its own path.
    row.shown = !file.output_path.empty() ? locate(roots, file, Side::output).path : file.log_path;
    std::stable_sort(row.places.begin(), row.places.end(), [](const Place& a, const Place& b) {
      // Input places come before output places, each side by rising line; the stable sort keeps
      // places on the same line in the order they were found.
      return a.side != b.side ? a.side == Side::input : a.line < b.line;
    });
    rows.push_back(std::move(row));
  }
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    // Files with the most places come first, and equal counts go by name, so files without places
    // end up last.
    return a.places.size() != b.places.size() ? a.places.size() > b.places.size() : a.shown < b.shown;
  });
  out += "<table id=\"files\">\n<tr><th>File</th><th>Status</th><th class=\"n\">Input lines</th>"
         "<th class=\"n\">Output lines</th><th class=\"n\">Converted</th><th class=\"n\">Hand-work places</th></tr>\n";
  for (const Row& row : rows) {
    const FileReport& file = *row.file;
    out += "<tr><td>" + escaped(row.shown) + "</td><td class=\"" + status_name(file.status) + "\">" +
           escaped(status_text(file)) + "</td>";
    // Without statistics the line counts say nothing, so dashes are shown instead of zeros.
    if (file.has_statistics)
      out += "<td class=\"n\">" + number(file.input_lines) + "</td><td class=\"n\">" + number(file.output_lines) +
             "</td><td class=\"n\">" + number(file.converted_lines) + " (" +
             number(percent_of(file.converted_lines, file.output_lines)) + " %)</td>";
    else
      out += "<td class=\"n\">-</td><td class=\"n\">-</td><td class=\"n\">-</td>";
    out += "<td class=\"n\">" + number(static_cast<std::int64_t>(row.places.size())) + "</td></tr>\n";
    // Details go in a second row under the file, and only when there are some; its cell spans the
    // six columns of the heading, so a new column must change the colspan too.
    if (!file.failure_message.empty() || !row.places.empty()) {
      out += "<tr><td colspan=\"6\">";
      if (!file.failure_message.empty()) out += "<div class=\"failed\">" + escaped(file.failure_message) + "</div>";
      if (!row.places.empty()) {
        out += "<pre>";
        for (const Place& place : row.places) {
          const std::string path = full_path(roots, locate(roots, file, place.side));
          // A place without a conversion must have a finding, which is read here unchecked.
          const std::string name = place.conversion != nullptr ? place.conversion->name
                                                               : place.finding->id + " " + place.finding->text;
          out += escaped(path) + ":" + number(place.line) + ": " + escaped(name) + "\n";
        }
        out += "</pre>";
      }
      out += "</td></tr>\n";
    }
    // At this point the text ends with a finished row, so no piece handed over stops inside a tag.
    drain(out);
  }
  out += "</table>\n";
}

}  // namespace

std::int64_t bar_width(std::int64_t count, std::int64_t largest) {
  // Also keeps the division below from a zero divisor when all counts are 0.
  if (largest <= 0 || count <= 0) return 0;
  // Multiplying first matters in integers: count / largest would be 0 for every bar but the
  // longest. The result is rounded down, so a very small count can get width 0.
  return count * BAR_WIDTH / largest;
}

void write_report_html(const std::vector<FileReport>& files, const Totals& totals, const Roots& roots, const Drain& drain) {
  // The policy admits inline styles and nothing else; a script, image or linked style sheet added
  // to the page would be blocked until the policy allows it.
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
      "<title>PORTUN report</title>\n<style>";
  out += STYLE;
  out += "</style>\n</head>\n<body>\n<h1>PORTUN report</h1>\n";
  if (!roots.output_root.empty()) out += "<p>Converted tree: " + escaped(roots.output_root) + "</p>\n";
  totals_table(out, totals);
  out += "<h2>Conversions per category</h2>\n";
  std::vector<Bar> bars;
  // per_category runs parallel to CATEGORIES. The bar for NO_CATEGORY appears only when something
  // was counted there, while the others are shown even at 0. The string_view makes this a
  // comparison of text, not of pointers.
  for (std::size_t i = 0; i < CATEGORY_COUNT; ++i)
    if (CATEGORIES[i] != std::string_view(NO_CATEGORY) || totals.per_category[i] > 0)
      bars.push_back({CATEGORIES[i], totals.per_category[i]});
  bar_chart(out, "categories", "Conversions per category", bars);
  out += "<h2>Hand-work places per area of the API</h2>\n";
  bars.clear();
  // per_area is indexed like AREAS, so both must keep the same order.
  for (std::size_t i = 0; i < AREA_COUNT; ++i) bars.push_back({AREAS[i].title, totals.per_area[i]});
  bar_chart(out, "areas", "Hand-work places per area of the API", bars);
  out += "<h2>Files by hand-work places</h2>\n";
  file_table(out, files, roots, drain);
  out += "</body>\n</html>\n";
  // Hands over what was added after the last file, or the whole page when there are no files.
  drain(out);
}

}  // namespace report
