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
  Manifest manifest;
  if (read_manifest_file("manifest", manifest) != RecordRead::ok) {
    tree_message(stderr, TreeMessage::BAD_JOB, "manifest unreadable");
    return 2;
  }
  const TreePaths paths{manifest.source_dir, manifest.output_dir};
  const fs::path report = fs::path(platform::own_program_path()).parent_path() /
                          (std::string("portun-report") + platform::PROGRAM_SUFFIX);
  std::error_code error;
  if (fs::is_regular_file(report, error)) {
    // The logs go in a list file, one a line, named from the private folder
    // where every edge runs: no argument list a large tree makes can then
    // pass the system's limit (32767 characters on Windows).
    std::string list;
    const std::string prefix = paths.private_dir() + '/';
    for (const ManifestEntry& entry : manifest.entries) {
      const std::string log = paths.log(entry.path);
      if (entry.kind == EntryKind::convert && fs::is_regular_file(log, error)) list += log.substr(prefix.size()) + '\n';
    }
    if (!write_record_file(paths.report_list(), list)) {
      tree_message(stderr, TreeMessage::CANNOT_WRITE, paths.report_list().c_str());
      return 1;
    }
    const std::vector<std::string> args{"portun-report", "-o", paths.report_dir(), "--root", paths.output_dir,
                                        "@" + paths.report_list().substr(prefix.size())};
    fs::create_directories(paths.report_dir(), error);
    const int status = platform::run_program(report.string(), args);
    if (status != 0) return status;
  }
  if (!write_record_file(paths.report_stamp(), "")) {
    tree_message(stderr, TreeMessage::CANNOT_WRITE, paths.report_stamp().c_str());
    return 1;
  }
  return 0;
}
