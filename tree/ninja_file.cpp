#include "ninja_file.h"

#include "tree_names.h"
#include "platform.h"

std::string format_ninja_file(const Manifest& manifest, const TreePaths& paths, const std::string& program) {
  std::string text =
      "# Written by portun-tree on every run. Each edge runs portun-tree on one\n"
      "# entry of the manifest beside this file; run it by hand with ninja -C.\n"
      "ninja_required_version = 1.10\n";
  text += NINJA_PIPE_VARIABLE;
  text += "tree = " + ninja_value(platform::quote_command_word(program)) + "\n\n";
  for (const char* rule : {"convert", "copy"}) {
    text += std::string("rule ") + rule + "\n  command = $tree --file-job $index\n  description = $file\n";
  }
  text += "rule report\n  command = $tree --report-job\n  description = report\n\n";
  const std::string stamp = ninja_path(paths.stamp());
  std::string statuses;
  for (const ManifestEntry& entry : manifest.entries) {
    if (entry.kind != EntryKind::convert && entry.kind != EntryKind::copy && entry.kind != EntryKind::link_copy)
      continue;
    const std::string status = ninja_path(paths.status(entry.index));
    text += "build " + ninja_path(paths.output(entry.path));
    if (entry.kind == EntryKind::convert) {
      text += ' ' + ninja_path(paths.log(entry.path)) + ' ' + status + ": convert " +
              ninja_path(paths.source_of(entry)) + " | " + stamp + '\n';
    } else {
      text += ' ' + status + ": copy " + ninja_path(paths.source_of(entry)) + '\n';
    }
    text += "  index = " + std::to_string(entry.index) + "\n  file = " + ninja_value(entry.path) + '\n';
    statuses += " $\n    " + status;
  }
  const std::string report = ninja_path(paths.report_stamp());
  text += "\nbuild " + report + ": report" + statuses + " $\n    | " + ninja_path(paths.manifest()) + ' ' + stamp +
          "\ndefault " + report + '\n';
  return text;
}
