#include "report_job.h"

#include <cstdio>
#include <vector>

#include "compile_job.h"
#include "compile_results.h"
#include "compile_setup.h"
#include "file_io.h"
#include "manifest.h"
#include "platform.h"
#include "status_file.h"
#include "tree_messages.h"
#include "tree_paths.h"

namespace {

// The compile check's findings of every compiled file, from its status.
std::string compile_record(const TreePaths& paths, const Manifest& manifest) {
  std::vector<report::CompiledEntry> files;
  std::vector<report::CompileMessage> messages;
  for (const ManifestEntry& entry : manifest.entries) {
    FileStatus status;
    if (!is_compiled(entry) || !read_status_file(paths.status(entry.index), status) ||
        status.compile == CompileResult::none)
      continue;
    files.push_back({entry.path,
                     status.compile == CompileResult::compiles ? report::CompileOutcome::compiles
                     : status.compile == CompileResult::errors ? report::CompileOutcome::errors
                                                               : report::CompileOutcome::missing_header,
                     status.result == JobResult::failed});
    for (const Diagnostic& d : status.diagnostics)
      messages.push_back({d.error, static_cast<std::int64_t>(d.line), d.marked, d.path, d.message});
  }
  return report::format_compile_record(files, messages);
}

}  // namespace

int run_report_job() {
  Manifest manifest;
  if (read_manifest_file("manifest", manifest) != RecordRead::ok) {
    tree_message(stderr, TreeMessage::BAD_JOB, "manifest unreadable");
    return 2;
  }
  const TreePaths paths{manifest.source_dir, manifest.output_dir};
  const std::string report = platform::companion_program("portun-report");
  platform::Folder private_root;
  if (!platform::open_folder(paths.private_dir(), private_root)) {
    tree_message(stderr, TreeMessage::CANNOT_READ, paths.private_dir().c_str());
    return 1;
  }
  if (platform::is_regular_file(report.c_str())) {
    // The logs go in a list file, one a line, named from the private folder
    // where every edge runs: no argument list a large tree makes can then
    // pass the system's limit (32767 characters on Windows).
    std::string list;
    const std::string prefix = paths.private_dir() + '/';
    for (const ManifestEntry& entry : manifest.entries) {
      if (entry.kind != EntryKind::convert) continue;
      const std::string log = TreePaths::log_name(entry.path);
      platform::FileIdentity found;
      // A log is listed where it stands as a file, reached without a link.
      if (act_below(private_root, log, false, [&](const platform::Folder& parent, const std::string& name) {
            return platform::identity_in(parent, name, found) && found.type == platform::FileType::regular;
          }))
        list += log + '\n';
    }
    if (!write_record_file(paths.report_list(), list)) {
      tree_message(stderr, TreeMessage::CANNOT_WRITE, paths.report_list().c_str());
      return 1;
    }
    // The report is told the source root rather than left to guess it.
    std::vector<std::string> args{"portun-report", "-o", paths.report_dir(), "--root", paths.output_dir,
                                  "--source-root", paths.source_dir};
    std::string unused;
    const std::string results = paths.private_dir() + "/report.compile";
    remove_record_file(results);
    if (read_record_file(paths.private_dir() + '/' + COMPILE_RECORD, unused) == RecordRead::ok) {
      if (!write_record_file(results, compile_record(paths, manifest))) {
        tree_message(stderr, TreeMessage::CANNOT_WRITE, results.c_str());
        return 1;
      }
      args.insert(args.end(), {"--compile-results", results.substr(prefix.size())});
    }
    args.push_back("@" + paths.report_list().substr(prefix.size()));
    platform::make_folder_in(private_root, TreePaths::REPORT_FOLDER, 0755);
    const int status = platform::run_program(report, args);
    if (status != 0 || platform::termination_requested() != 0) return status;
  }
  if (!write_record_file(paths.report_stamp(), "")) {
    tree_message(stderr, TreeMessage::CANNOT_WRITE, paths.report_stamp().c_str());
    return 1;
  }
  return 0;
}
