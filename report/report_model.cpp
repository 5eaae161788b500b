// The places that need hand work, and the totals over all files.
#include "report_model.h"

#include "api_areas.h"

namespace report {

// Turns the parsed FileReports into what the writers share: the list of places that need hand
// work, percentages, and the totals over the set. hand_work_places is the one definition of such a
// place, and compute_totals counts through it. Category counts are kept by index into this array,
// so its order is also the order of the report.
const char* const CATEGORIES[] = {
    "FUNC-NAME-CONVERT", "VAR-NAME-CONVERT", "FUNC-ARG-CONVERT", "SPECIAL-CONVERT",
    "HEADER-CONVERT",    "HEADER-DELETE",    HAND_WORK_CATEGORY, NO_CATEGORY,
};
const std::size_t CATEGORY_COUNT = sizeof CATEGORIES / sizeof CATEGORIES[0];

const char* status_name(RunStatus status) {
  switch (status) {
    case RunStatus::complete: return "complete";
    case RunStatus::failed: return "failed";
    case RunStatus::cut_short: return "cut-short";
    case RunStatus::unreadable: return "unreadable";
  }
  return "unreadable";
}

// Conversions come first, then findings, each in log order. The places point into the file's own
// vectors, so the FileReport must outlive them and its vectors must not change meanwhile.
std::vector<Place> hand_work_places(const FileReport& file) {
  std::vector<Place> places;
  for (const Conversion& conversion : file.conversions)
    if (conversion.category == HAND_WORK_CATEGORY)
      places.push_back({Side::output, conversion.output_line, &conversion, nullptr});
  for (const Finding& finding : file.findings) places.push_back({finding.side, finding.side_line, nullptr, &finding});
  return places;
}

// Multiplies before dividing, as the other order would give 0 for each share below the whole: 10
// of 11 is 1000 / 11 = 90. The guard also keeps a total of 0 from dividing.
std::int64_t percent_of(std::int64_t converted, std::int64_t total) {
  if (total <= 0 || converted <= 0) return 0;
  return converted * 100 / total;
}

std::size_t area_of_place(const Place& place) {
  return area_of(place.conversion != nullptr ? place.conversion->name : place.finding->id);
}

Totals compute_totals(const std::vector<FileReport>& files) {
  Totals totals;
  // The vectors need their full size before the loop, which counts by index.
  totals.per_category.assign(CATEGORY_COUNT, 0);
  totals.per_area.assign(AREA_COUNT, 0);
  for (const FileReport& file : files) {
    ++totals.files;
    switch (file.status) {
      case RunStatus::complete: ++totals.complete; break;
      case RunStatus::failed: ++totals.failed; break;
      case RunStatus::cut_short: ++totals.cut_short; break;
      case RunStatus::unreadable: ++totals.unreadable; break;
    }
    totals.input_lines += file.input_lines;
    totals.output_lines += file.output_lines;
    totals.converted_lines += file.converted_lines;
    totals.conversions += static_cast<std::int64_t>(file.conversions.size());
    totals.findings += static_cast<std::int64_t>(file.findings.size());
    for (const Conversion& conversion : file.conversions) {
      // Starts at the last entry, NO_CATEGORY, so a word the table lacks is counted there and the
      // categories still add up to conversions. NO_CATEGORY therefore has to stay last in
      // CATEGORIES.
      std::size_t category = CATEGORY_COUNT - 1;
      for (std::size_t i = 0; i < CATEGORY_COUNT; ++i)
        if (conversion.category == CATEGORIES[i]) category = i;
      ++totals.per_category[category];
    }
    // A step outside 1 to 6 goes to slot 0, which keeps the index inside the seven slots.
    for (const Finding& finding : file.findings)
      ++totals.per_step_findings[finding.step >= 1 && finding.step <= 6 ? finding.step : 0];
    for (const Place& place : hand_work_places(file)) {
      ++totals.hand_work_places;
      ++totals.per_area[area_of_place(place)];
    }
  }
  return totals;
}

}  // namespace report
