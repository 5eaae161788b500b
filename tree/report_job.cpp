#include "report_job.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "file_io.h"
#include "manifest.h"
#include "platform.h"
#include "tree_messages.h"
#include "tree_paths.h"

namespace fs = std::filesystem;

int run_report_job() {
  std::string text;
  Manifest manifest;
  if (!read_whole_file("manifest", text) || !parse_manifest(text, manifest)) {
    tree_message(stderr, TreeMessage::BAD_JOB, "manifest unreadable");
    return 2;
  }
  const TreePaths paths{manifest.source_dir, manifest.output_dir};
  const fs::path report = fs::path(platform::own_program_path()).parent_path() /
                          (std::string("portun-report") + platform::PROGRAM_SUFFIX);
  std::error_code error;
  if (fs::is_regular_file(report, error)) {
    // Logs are named from the private folder, where every edge runs: the
    // shorter names keep a large tree's argument list within the system's limit.
    std::vector<std::string> args{"portun-report", "-o", paths.report_dir(), "--root", paths.output_dir};
    const std::string prefix = paths.private_dir() + '/';
    for (const ManifestEntry& entry : manifest.entries) {
      const std::string log = paths.log(entry.path);
      if (entry.kind == EntryKind::convert && fs::is_regular_file(log, error)) args.push_back(log.substr(prefix.size()));
    }
    fs::create_directories(paths.report_dir(), error);
    const int status = platform::run_program(report.string(), args);
    if (status != 0) return status;
  }
  if (!write_file_replacing(paths.report_stamp(), "")) {
    tree_message(stderr, TreeMessage::CANNOT_WRITE, paths.report_stamp().c_str());
    return 1;
  }
  return 0;
}
