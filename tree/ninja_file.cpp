/*
 * Builds the text of the Ninja file from the manifest: the rules, one edge for each entry that is
 * converted or copied, and a final report edge that takes all their status files. Changes travel
 * through the inputs after "|", while "||" sets order only. Nothing is written to disk here; the
 * caller gets the text.
 */
#include "ninja_file.h"

#include "compile_job.h"

#include "platform.h"
#include "printable_name.h"
#include "tree_names.h"

std::string format_ninja_file(const Manifest& manifest, const std::string& program, const CompileOrder& order,
                              bool own_names) {
  std::string text =
      "# Written by portun-tree on every run. Each edge runs portun-tree on one\n"
      "# entry of the manifest beside this file; run it by hand with ninja -C.\n"
      "ninja_required_version = 1.10\n";
  // The name is quoted for the command line first and for Ninja second, as Ninja undoes its own
  // escapes before it runs the command.
  text += "tree = " + ninja_value(platform::quote_command_word(program)) + "\n\n";
  for (const char* rule : {"convert", "copy"}) {
    text += std::string("rule ") + rule + "\n  command = " + platform::NINJA_COMMAND_PREFIX +
            "$tree --file-job $index\n  description = $file\n";
  }
  text += std::string("rule report\n  command = ") + platform::NINJA_COMMAND_PREFIX +
          "$tree --report-job\n  description = report\n\n";
  // Plain links and entries whose source is gone have no job, so no status file of theirs may be
  // named as an input.
  const auto has_edge = [](const ManifestEntry& entry) {
    return entry.kind == EntryKind::convert || entry.kind == EntryKind::copy || entry.kind == EntryKind::link_copy;
  };
  const char* const not_compiled = "not-compiled";
  // One phony name stands for all edges that are not compiled. Each compiled edge can then wait
  // for that name instead of repeating the whole list.
  if (order.checked) {
    text += std::string("build ") + not_compiled + ": phony";
    for (const ManifestEntry& entry : manifest.entries)
      if (has_edge(entry) && !is_compiled(entry)) text += " $\n    " + TreePaths::status_name(entry.index);
    text += "\n\n";
  }
  std::string statuses;
  for (const ManifestEntry& entry : manifest.entries) {
    if (!has_edge(entry)) continue;
    const std::string status = TreePaths::status_name(entry.index);
    text += "build " + status + (entry.kind == EntryKind::convert ? ": convert | " : ": copy | ");
    if (entry.kind == EntryKind::convert) text += std::string(TreePaths::STAMP) + ' ';
    if (entry.kind == EntryKind::convert && own_names) text += TreePaths::own_names_name(entry.index) + ' ';
    text += TreePaths::EPOCH;
    if (order.checked && is_compiled(entry)) {
      if (const auto read = order.read_files.find(entry.index); read != order.read_files.end())
        for (const unsigned long index : read->second) text += ' ' + TreePaths::status_name(index);
      if (order.stopped.count(entry.index) != 0) text += std::string(" ") + TreePaths::MANIFEST;
      // Order only: a compiled file waits for these edges, but a change in one of them does not
      // compile it again unless its status is also among the inputs above.
      text += std::string(" || ") + not_compiled;
    }
    // Ninja prints the description as it is: a name shown on a terminal.
    text += "\n  index = " + std::to_string(entry.index) + "\n  file = " + ninja_value(printable_name(entry.path)) + '\n';
    statuses += " $\n    " + status;
  }
  // The manifest is an input here so that the report is made again when an entry goes away, even
  // if no remaining status changes.
  text += std::string("\nbuild ") + TreePaths::REPORT_STAMP + ": report" + statuses + " $\n    | " +
          TreePaths::MANIFEST + ' ' + TreePaths::STAMP + "\ndefault " + TreePaths::REPORT_STAMP + '\n';
  return text;
}
