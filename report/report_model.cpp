// The places that need hand work, and the totals over all files.
#include "report_model.h"

#include <algorithm>

#include "api_areas.h"

namespace report {

// Supplies the words, the order and the counts that the report writers share. Totals is filled
// entry by entry: one count call for each conversion and finding, then one for the file's summary.
// A finding always counts as a hand-work place, a conversion only when its category says so. Each
// place is also counted under one area, so the areas add up to hand_work_places.
const char* category_of(std::size_t index) { return category_name(static_cast<ConversionCategory>(index)); }

const char* status_name(RunStatus status) {
  switch (status) {
    case RunStatus::complete: return "complete";
    case RunStatus::failed: return "failed";
    case RunStatus::cut_short: return "cut-short";
    case RunStatus::unreadable: return "unreadable";
  }
  return "unreadable";
}

bool is_hand_work(const Conversion& conversion) { return conversion.category == HAND_WORK_CATEGORY; }

bool listed_before(Side side_a, std::int64_t line_a, Side side_b, std::int64_t line_b) {
  return side_a != side_b ? side_a == Side::input : line_a < line_b;
}

std::int64_t percent_of(std::int64_t converted, std::int64_t total) {
  if (total <= 0 || converted <= 0) return 0;
  // Truncated, so 999 of 1000 lines give 99 and not 100: a share of 100 means that nothing is left
  // over.
  return converted * 100 / total;
}

std::size_t area_of_place(const Place& place) {
  return area_of(place.conversion != nullptr ? place.conversion->name : place.finding->id);
}

Totals::Totals() : per_category(CATEGORY_COUNT, 0), per_area(AREA_COUNT, 0) {}

void Totals::count(const Conversion& conversion) {
  ++conversions;
  // Starts at the last category, which therefore takes every conversion whose word matches none of
  // the names.
  std::size_t category = CATEGORY_COUNT - 1;
  for (std::size_t i = 0; i < CATEGORY_COUNT; ++i)
    if (conversion.category == category_of(i)) category = i;
  ++per_category[category];
  if (is_hand_work(conversion)) {
    ++hand_work_places;
    ++per_area[area_of_place({Side::output, conversion.output_line, &conversion, nullptr})];
  }
}

void Totals::count(const Finding& finding) {
  ++findings;
  // A step outside 1 to 6 goes to slot 0, which also keeps the index inside the array of seven.
  ++per_step_findings[finding.step >= 1 && finding.step <= 6 ? finding.step : 0];
  ++hand_work_places;
  ++per_area[area_of_place({finding.side, finding.side_line, nullptr, &finding})];
}

void Totals::count(const FileSummary& file) {
  ++files;
  switch (file.status) {
    case RunStatus::complete: ++complete; break;
    case RunStatus::failed: ++failed; break;
    case RunStatus::cut_short: ++cut_short; break;
    case RunStatus::unreadable: ++unreadable; break;
  }
  input_lines += file.input_lines;
  output_lines += file.output_lines;
  converted_lines += file.converted_lines;
}

// Leaves out files, statuses and line counts: those come only from counting a FileSummary, and
// adding them here too could count a file twice.
void Totals::add(const Totals& other) {
  conversions += other.conversions;
  findings += other.findings;
  hand_work_places += other.hand_work_places;
  for (std::size_t i = 0; i < per_category.size(); ++i) per_category[i] += other.per_category[i];
  for (std::size_t i = 0; i < per_area.size(); ++i) per_area[i] += other.per_area[i];
  for (std::size_t i = 0; i < 7; ++i) per_step_findings[i] += other.per_step_findings[i];
}

std::vector<std::string> rules_of_runs(const std::vector<FileSummary>& files) {
  std::vector<std::string> rules;
  for (const FileSummary& file : files)
    if (!file.rules.empty() && std::find(rules.begin(), rules.end(), file.rules) == rules.end())
      rules.push_back(file.rules);
  return rules;
}

}  // namespace report
