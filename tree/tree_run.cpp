#include "tree_run.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>

#include "compile_job.h"
#include "compile_setup.h"
#include "content_hash.h"
#include "file_io.h"
#include "manifest.h"
#include "ninja_file.h"
#include "own_name_list.h"
#include "platform.h"
#include "program_help.h"
#include "rule_choice.h"
#include "status_file.h"
#include "tree_checks.h"
#include "tree_links.h"
#include "tree_messages.h"
#include "tree_paths.h"
#include "tree_scan.h"

namespace fs = std::filesystem;

namespace {

// Exit statuses: 1 when the run finished with failures or kept outputs, 2 when the folders, names
// or tools do not allow a run, 3 when an option's file is refused.
constexpr int STATUS_FAILED = 1;
constexpr int STATUS_UNUSABLE = 2;
constexpr int STATUS_REFUSED = 3;

// A '/' counts on every platform besides the platform's own separator, since Windows accepts both.
bool has_separator(const std::string& name) {
  return name.find('/') != std::string::npos || name.find(platform::DIRECTORY_SEPARATOR) != std::string::npos;
}

std::string absolute(const std::string& name) {
  const std::string made = platform::absolute_path(name);
  return made.empty() ? name : made;
}

// Comment and history files must be regular files: their contents go into
// the stamp, and a pipe read once per file would give each a different text.
bool make_names_absolute(TreeOptions& o) {
  const auto make_absolute = [&o](const char*& name) { name = o.owned_names.emplace_back(absolute(name)).c_str(); };
  for (auto [option, name] : {std::pair{"-c", &o.pipeline.commentfile}, std::pair{"-h", &o.pipeline.histfile}}) {
    if (*name == nullptr) continue;
    make_absolute(*name);
    if (!platform::is_regular_file(*name)) {
      tree_message(stderr, TreeMessage::NOT_REGULAR_FILE, option, *name);
      return false;
    }
  }
  // A bare command name is looked for along PATH by step 1; a name with a
  // folder is a file, taken from the current directory.
  if (o.pipeline.nkfabspath != nullptr && has_separator(o.pipeline.nkfabspath)) make_absolute(o.pipeline.nkfabspath);
  // Every job's portun reads the rules files again, from wherever it runs.
  for (const char*& rules : o.pipeline.rules)
    if (!rules_file_of(rules).empty() && rules_file_of(rules) == rules) make_absolute(rules);
  return true;
}

// The rules of --rules, checked before anything is written: a fault
// refuses the command line, as portun would refuse it in every job.
bool rules_acceptable(const TreeOptions& o) {
  if (!rules_chosen(o.pipeline)) return true;
  const ChosenRules chosen = choose_rules(o.pipeline.rules, o.pipeline.no_standard);
  if (chosen.faults.empty()) return true;
  for (const std::string& fault : chosen.faults) tree_message(stderr, TreeMessage::BAD_ARGUMENT, fault.c_str());
  std::fputs(program_usage(Program::tree), stderr);
  return false;
}

// The two folders, real and absolute, or a status for the refusal.
int check_folders(const TreeOptions& o, std::string& source, std::string& output) {
  const platform::PathKind source_kind = platform::path_kind(o.source_dir.c_str());
  if (source_kind == platform::PathKind::missing) {
    tree_message(stderr, TreeMessage::SOURCE_MISSING, o.source_dir.c_str());
    return STATUS_UNUSABLE;
  }
  if (source_kind != platform::PathKind::directory) {
    tree_message(stderr, TreeMessage::SOURCE_NOT_FOLDER, o.source_dir.c_str());
    return STATUS_UNUSABLE;
  }
  if (platform::path_kind(o.output_dir.c_str()) == platform::PathKind::other) {
    tree_message(stderr, TreeMessage::OUTPUT_IS_FILE, o.output_dir.c_str());
    return STATUS_UNUSABLE;
  }
  const fs::path real_source = platform::resolved_path(o.source_dir);
  const fs::path real_output = platform::resolved_path(o.output_dir);
  if (real_source.empty()) {
    tree_message(stderr, TreeMessage::CANNOT_READ, o.source_dir.c_str());
    return STATUS_UNUSABLE;
  }
  if (real_output.empty()) {
    tree_message(stderr, TreeMessage::CANNOT_READ, o.output_dir.c_str());
    return STATUS_UNUSABLE;
  }
  source = real_source.string();
  output = real_output.string();
  if (is_within(real_source, real_output) && is_within(real_output, real_source)) {
    tree_message(stderr, TreeMessage::SAME_FOLDER, source.c_str());
    return STATUS_UNUSABLE;
  }
  if (is_within(real_output, real_source)) {
    tree_message(stderr, TreeMessage::OUTPUT_IN_SOURCE, output.c_str(), source.c_str());
    return STATUS_UNUSABLE;
  }
  if (is_within(real_source, real_output)) {
    tree_message(stderr, TreeMessage::SOURCE_IN_OUTPUT, source.c_str(), output.c_str());
    return STATUS_UNUSABLE;
  }
  return 0;
}

std::string hash_line(const char* key, const std::string& file) {
  std::uint64_t hash = 0;
  std::string line = key;
  line += ' ';
  // A file that cannot be read is entered as "-", so the line changes, and the stamp with it, once
  // the file becomes readable or stops being so.
  line += hash_file(file, hash) ? hash_text(hash) : std::string("-");
  line += '\n';
  return line;
}

// What every converted file depends on beyond its source: the options, the
// contents of the files they name, and every program and library installed
// beside this one (portun, the converter, the tables, the scripts).
std::string stamp_text(const TreeOptions& o, const std::vector<std::string>& portun_args,
                       const std::string& compile_record) {
  std::string text = "portun-tree stamp 1\n";
  // A changed compile command or database compiles every file again.
  if (!compile_record.empty())
    text += "compile " + hash_text(hash_bytes(compile_record.data(), compile_record.size())) + '\n';
  for (const std::string& arg : portun_args) text += "option " + std::to_string(arg.size()) + ':' + arg + '\n';
  const RunOptions& p = o.pipeline;
  if (p.commentfile != nullptr) text += hash_line("comment", p.commentfile);
  if (p.histfile != nullptr) text += hash_line("history", p.histfile);
  // The rules' contents: a changed rules file converts every file again.
  for (const char* rules : p.rules)
    if (const std::string file = rules_file_of(rules); !file.empty()) text += hash_line("rules", file);
  if (p.nkfabspath != nullptr) {
    const std::string command = has_separator(p.nkfabspath) ? p.nkfabspath : platform::find_program_on_path(p.nkfabspath);
    if (!command.empty()) text += hash_line("code-command", command);
  }
  platform::Folder own;
  std::vector<std::string> names;
  if (!platform::open_folder(platform::install_folder(), own) || !platform::list_folder_in(own, names)) return text;
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    platform::FileIdentity found;
    if (platform::identity_in(own, name, found) && found.type == platform::FileType::regular)
      text += hash_line(("installed " + name).c_str(), own.path() + platform::DIRECTORY_SEPARATOR + name);
  }
  return text;
}

struct Listing {
  std::vector<std::pair<TreeMessage, std::string>> kept;
  std::vector<NotDone> not_done;
  unsigned links = 0;
};

// Whether anything stands at `relative` below OUTDIR, reached without
// following a link.
bool stands_below(const platform::Folder& out, const std::string& relative) {
  platform::FileIdentity found;
  return act_below(out, relative, false, [&](const platform::Folder& parent, const std::string& name) {
    return platform::identity_in(parent, name, found) && found.type != platform::FileType::missing;
  });
}

// The tree's own files below OUTDIR, as act_below takes them.
std::string private_name(const std::string& name) { return std::string(PRIVATE_FOLDER) + '/' + name; }
std::string log_below(const std::string& relative) { return private_name(TreePaths::log_name(relative)); }
std::string mark_below(unsigned long index) { return private_name(TreePaths::job_mark_name(index)); }

// The compile check's setup, checked before anything is written: the
// compiler must be there, the database readable. Returns 0 or the status.
int prepare_compile_check(const TreeOptions& o, const TreePaths& paths, const ScannedTree& tree, CompileSetup& setup) {
  const std::string define_name = o.pipeline.defname != nullptr ? o.pipeline.defname : "WIN32";
  setup.define_name = define_name;
  setup.words = compile_words(o.compile_command, paths.private_dir() + '/' + STUB_FOLDER, define_name);
  const std::string& name = setup.words.front();
  setup.program = has_separator(name) ? absolute(name) : platform::find_program_on_path((name + platform::PROGRAM_SUFFIX).c_str());
  // A name given with its suffix already.
  if (setup.program.empty() && !has_separator(name)) setup.program = platform::find_program_on_path(name.c_str());
  if (setup.program.empty() || !platform::is_regular_file(setup.program.c_str())) {
    const std::string hint = o.compile_command.empty()
                                 ? std::string("install the Debian package ") + BASELINE_PACKAGE
                                 : std::string("the program of --compile-check=COMMAND");
    tree_message(stderr, TreeMessage::NO_COMPILER, name.c_str(), hint.c_str());
    return STATUS_UNUSABLE;
  }
  setup.gcc_like = is_gcc_like(setup.program);
  // Without a database, the tree's folders are searched for quoted includes
  // only: a private glob.h or regex.h never takes a system header's place.
  setup.default_flags = {"-iquote", paths.output_dir};
  for (const std::string& folder : tree.folders) setup.default_flags.insert(setup.default_flags.end(), {"-iquote", paths.output(folder)});
  if (!o.compile_database.empty()) {
    std::string error;
    if (!read_compile_database(absolute(o.compile_database), paths.source_dir, paths.output_dir, setup.file_flags, error)) {
      tree_message(stderr, TreeMessage::BAD_ARGUMENT, error.c_str());
      return STATUS_UNUSABLE;
    }
  }
  return 0;
}

// The stubs that hide the headers Win32 lacks, in the private folder where
// only this program writes.
bool write_stub_headers(const TreePaths& paths, const platform::Folder& out) {
  const std::string stubs = private_name(STUB_FOLDER);
  for (const auto& [header, text] : win32_stub_headers()) {
    const std::string relative = stubs + '/' + header;
    if (!make_folders_below(out, relative.substr(0, relative.rfind('/')), 0755) ||
        !write_file_if_changed(paths.output(relative), text))
      return false;
  }
  return true;
}

// Which files of the tree each compiled file read last time, by index, from
// the status files: the order of the Ninja file.
CompileOrder compile_order(const TreePaths& paths, const Manifest& manifest) {
  CompileOrder order;
  order.checked = true;
  // Only files that are not compiled themselves: a .c that includes another
  // .c waits for it through neither, so no two edges can wait for each other.
  std::map<std::string, unsigned long> index_of;
  for (const ManifestEntry& entry : manifest.entries)
    if ((entry.kind == EntryKind::convert || entry.kind == EntryKind::copy || entry.kind == EntryKind::link_copy) &&
        !is_compiled(entry))
      index_of.emplace(entry.path, entry.index);
  for (const ManifestEntry& entry : manifest.entries) {
    FileStatus status;
    if (!is_compiled(entry) || !read_status_file(paths.status(entry.index), status)) continue;
    if (status.compile == CompileResult::missing_header) order.stopped.insert(entry.index);
    for (const std::string& path : status.depends)
      if (const auto it = index_of.find(path); it != index_of.end())
        order.read_files[entry.index].push_back(it->second);
  }
  return order;
}

// The two shapes an entry's output takes: a file, or a link. A change from
// one to the other is a removal and an addition, never a kept output.
bool is_link_shaped(EntryKind kind) { return kind == EntryKind::link || kind == EntryKind::link_copy; }

// An empty folder standing where a file of the tree goes holds nothing to
// lose: an earlier tree had a folder there.
void clear_empty_folder(const platform::Folder& out, const std::string& relative) {
  act_below(out, relative, false, [](const platform::Folder& parent, const std::string& name) {
    return platform::remove_empty_folder_in(parent, name);
  });
}

// An output of a removed source goes with its log and status, unless it was
// changed since it was written; then `kept_as` lists it. Returns true when
// it was removed.
bool remove_outputs(const TreePaths& paths, const platform::Folder& out, const ManifestEntry& old, bool force,
                    Listing& listing, TreeMessage kept_as) {
  const std::string output = paths.output(old.path);
  if (old.kind == EntryKind::link) {
    if (is_own_link(out, old.path, old.extra)) remove_below(out, old.path);
    return true;
  }
  FileStatus status;
  const bool recorded = read_status_file(paths.status(old.index), status) && status.has_output_hash;
  const bool unfinished = stands_below(out, mark_below(old.index));
  const platform::FileType found = identity_below(out, old.path).type;
  if (found != platform::FileType::missing) {
    std::uint64_t hash = 0;
    const bool unchanged = unfinished || (recorded && found == platform::FileType::regular &&
                                          hash_below(out, old.path, hash) && hash == status.output_hash);
    if (!unchanged && !force) {
      listing.kept.emplace_back(kept_as, old.path);
      remove_record_file(paths.log(old.path));
      return false;
    }
    remove_below(out, old.path);
  }
  remove_record_file(paths.log(old.path));
  for (const std::string& own : {paths.status(old.index), paths.capture(old.index), paths.job_mark(old.index)})
    remove_record_file(own);
  return true;
}

// Folders that held only removed entries and are no folder of the tree now
// go too, in OUTDIR and among the logs, so that a file can take their place.
// Only empty ones: anything else in them is the user's.
void remove_emptied_folders(const platform::Folder& out, const std::vector<std::string>& removed,
                            const std::vector<std::string>& folders) {
  const std::set<std::string> live(folders.begin(), folders.end());
  std::set<std::string> emptied;
  for (const std::string& path : removed)
    for (std::size_t slash = path.rfind('/'); slash != std::string::npos && slash != 0; slash = path.rfind('/', slash - 1)) {
      const std::string folder = path.substr(0, slash);
      if (live.count(folder) == 0) emptied.insert(folder);
    }
  std::vector<std::string> deepest_first(emptied.begin(), emptied.end());
  std::sort(deepest_first.begin(), deepest_first.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& folder : deepest_first) {
    clear_empty_folder(out, folder);
    clear_empty_folder(out, log_below(folder));
  }
}

bool is_under(const std::string& path, const std::string& folder) {
  return folder.ends_with('/') ? path.starts_with(folder) : path == folder;
}

// What the run writes for a file must fit the system too: its output, and
// for a converted file its log, the longest of them.
void set_aside_too_long(const TreePaths& paths, ScannedTree& tree) {
  const auto too_long = [&](const std::string& path) { return path.size() > platform::LONGEST_PATH; };
  std::vector<ManifestEntry> fitting;
  for (ManifestEntry& entry : tree.files) {
    if (too_long(paths.output(entry.path)) || (entry.kind == EntryKind::convert && too_long(paths.log(entry.path))))
      tree.not_done.push_back({entry.path, NotDoneReason::too_long, {}});
    else
      fitting.push_back(std::move(entry));
  }
  tree.files = std::move(fitting);
  std::erase_if(tree.folders, [&](const std::string& folder) { return too_long(paths.output(folder)); });
}

// Makes the tree's folders in OUTDIR, parents first. A folder that cannot
// be made (a kept file stands there) leaves the files below it not done.
void make_folders(const TreePaths& paths, const platform::Folder& out, const std::vector<std::string>& folders,
                  std::vector<ManifestEntry>& files, Listing& listing) {
  std::vector<std::string> blocked;
  for (const std::string& folder : folders) {
    if (std::any_of(blocked.begin(), blocked.end(), [&](const std::string& b) { return is_under(folder, b); })) continue;
    if (!make_folders_below(out, folder)) blocked.push_back(folder + '/');
  }
  if (blocked.empty()) return;
  std::erase_if(files, [&](const ManifestEntry& entry) {
    for (const std::string& folder : blocked) {
      if (!is_under(entry.path, folder)) continue;
      listing.not_done.push_back({entry.path, NotDoneReason::folder_blocked, paths.output(folder.substr(0, folder.size() - 1))});
      return true;
    }
    return false;
  });
}

// The size and time of `relative` below `root`, reached without following
// a link.
bool size_and_time_below(const platform::Folder& root, const std::string& relative, std::uint64_t& size,
                         std::int64_t& time) {
  return act_below(root, relative, false, [&](const platform::Folder& parent, const std::string& name) {
    return platform::size_and_time_in(parent, name, size, time);
  });
}

// A time that moved forward is a change, as a build tool takes it; one that
// moved at all is checked against the bytes.
bool source_changed(const platform::Folder& source_root, const std::string& relative,
                    const FileStatus& status) {
  std::uint64_t size = 0;
  std::int64_t time = 0;
  if (!size_and_time_below(source_root, relative, size, time)) return true;
  if (size != status.source_size || time > status.source_time) return true;
  std::uint64_t hash = 0;
  return time != status.source_time && !(hash_below(source_root, relative, hash) && hash == status.source_hash);
}

// Files whose job must run again though Ninja sees nothing new (the sources
// stay out of the Ninja file): a job that never finished, a source that
// changed, an output or log that is gone, a kept output when forced. Their
// status is made older than the edge's inputs.
void mark_due_files(const TreePaths& paths, const platform::Folder& out, const Manifest& manifest) {
  platform::Folder source_root;
  platform::Folder private_folder;
  platform::Folder status_folder;
  std::uint64_t size = 0;
  std::int64_t epoch_time = 0;
  if (!platform::open_folder(paths.source_dir, source_root) ||
      !platform::open_subfolder(out, PRIVATE_FOLDER, private_folder) ||
      !platform::open_subfolder(private_folder, TreePaths::STATUS_FOLDER, status_folder) ||
      !platform::size_and_time_in(private_folder, TreePaths::EPOCH, size, epoch_time))
    return;
  for (const ManifestEntry& entry : manifest.entries) {
    if (entry.kind != EntryKind::convert && entry.kind != EntryKind::copy && entry.kind != EntryKind::link_copy)
      continue;
    FileStatus status;
    const std::string status_path = paths.status(entry.index);
    if (!read_status_file(status_path, status)) continue;  // missing: Ninja runs it anyway
    bool due = stands_below(out, mark_below(entry.index));
    if (status.result == JobResult::kept_edited || status.result == JobResult::kept_unowned)
      due = due || manifest.force;
    else
      due = due || source_changed(source_root, entry.kind == EntryKind::link_copy ? entry.extra : entry.path,
                                  status) ||
            !stands_below(out, entry.path) ||
            (entry.kind == EntryKind::convert && !stands_below(out, log_below(entry.path)));
    if (due)
      platform::set_time_in(status_folder, std::to_string(entry.index), epoch_time - platform::TIME_TICKS_PER_SECOND);
  }
}

// Indices stay with their files from run to run, so that an edge's command
// changes only when its file's does; new files take the lowest free ones.
void assign_indices(std::vector<ManifestEntry>& entries, const std::map<std::string, const ManifestEntry*>& old,
                    std::set<unsigned long>& used) {
  // Old entries take their indices in a first pass, so that no new file is given one that a later
  // entry still owns.
  for (ManifestEntry& entry : entries) {
    const auto it = old.find(entry.path);
    if (it != old.end()) {
      entry.index = it->second->index;
      used.insert(entry.index);
    }
  }
  // With 0 and 2 in use, two new files get 1 and 3. `used` arrives holding the indices of gone
  // entries, whose status files must not be overwritten.
  unsigned long next = 0;
  for (ManifestEntry& entry : entries) {
    if (old.count(entry.path) != 0) continue;
    while (used.count(next) != 0) ++next;
    entry.index = next;
    used.insert(next);
  }
}

void list_not_done(std::vector<NotDone>& not_done) {
  if (not_done.empty()) return;
  std::sort(not_done.begin(), not_done.end(), [](const NotDone& a, const NotDone& b) { return a.path < b.path; });
  tree_message(stdout, TreeMessage::NOT_DONE_HEADING);
  for (const NotDone& file : not_done) {
    switch (file.reason) {
      case NotDoneReason::too_long:
        tree_message(stdout, TreeMessage::NOT_DONE_TOO_LONG, file.path.c_str(),
                     static_cast<unsigned>(platform::LONGEST_PATH));
        break;
      case NotDoneReason::unreadable:
        tree_message(stdout, TreeMessage::NOT_DONE_UNREADABLE, file.path.c_str(), file.detail.c_str());
        break;
      case NotDoneReason::folder_blocked:
        tree_message(stdout, TreeMessage::NOT_DONE_FOLDER, file.path.c_str(), file.detail.c_str());
        break;
      case NotDoneReason::unfinished: tree_message(stdout, TreeMessage::NOT_DONE_UNFINISHED, file.path.c_str()); break;
    }
  }
}

// The compile check's line of the summary. An error in a header that many
// files include counts once.
void summarise_compiles(const TreePaths& paths, const Manifest& manifest) {
  unsigned compiles = 0;
  unsigned with_errors = 0;
  unsigned stopped = 0;
  std::set<std::tuple<std::string, unsigned long, std::string>> unmarked;
  for (const ManifestEntry& entry : manifest.entries) {
    FileStatus status;
    if (!is_compiled(entry) || !read_status_file(paths.status(entry.index), status)) continue;
    switch (status.compile) {
      case CompileResult::none: continue;
      case CompileResult::compiles: ++compiles; break;
      case CompileResult::errors: ++with_errors; break;
      case CompileResult::missing_header: ++stopped; break;
    }
    for (const Diagnostic& d : status.diagnostics)
      if (d.error && !d.marked) unmarked.emplace(d.path, d.line, d.message);
  }
  tree_message(stdout, TreeMessage::SUMMARY_COMPILE, compiles, with_errors, static_cast<unsigned>(unmarked.size()),
               stopped);
}

int summarise(const TreePaths& paths, const platform::Folder& out, const Manifest& manifest, Listing& listing,
              int ninja_status, bool compile_check) {
  unsigned converted = 0;
  unsigned failed = 0;
  unsigned copied = 0;
  unsigned jobs = 0;
  std::vector<std::pair<std::string, FileStatus>> failures;
  std::vector<std::string> changed;
  for (const ManifestEntry& entry : manifest.entries) {
    if (entry.kind == EntryKind::link || entry.kind == EntryKind::gone) continue;
    ++jobs;
    FileStatus status;
    if (stands_below(out, mark_below(entry.index)) || !read_status_file(paths.status(entry.index), status)) {
      listing.not_done.push_back({entry.path, NotDoneReason::unfinished, {}});
      continue;
    }
    switch (status.result) {
      case JobResult::converted: ++converted; break;
      case JobResult::copied: ++copied; break;
      case JobResult::failed:
        ++failed;
        failures.emplace_back(entry.path, status);
        break;
      case JobResult::kept_edited: listing.kept.emplace_back(TreeMessage::KEPT_EDITED, entry.path); break;
      case JobResult::kept_unowned: listing.kept.emplace_back(TreeMessage::KEPT_UNOWNED, entry.path); break;
      case JobResult::changed: changed.push_back(entry.path); break;
    }
  }
  std::fflush(stderr);
  if (!failures.empty()) {
    tree_message(stdout, TreeMessage::FAILED_HEADING);
    for (const auto& [path, s] : failures)
      tree_message(stdout, TreeMessage::FAILED_FILE, path.c_str(), s.step.c_str(), s.status, s.message.c_str());
  }
  if (!listing.kept.empty()) {
    std::sort(listing.kept.begin(), listing.kept.end(),
              [](const auto& a, const auto& b) { return a.second < b.second; });
    tree_message(stdout, TreeMessage::KEPT_HEADING);
    for (const auto& [message, path] : listing.kept) tree_message(stdout, message, path.c_str());
  }
  if (!changed.empty()) {
    tree_message(stdout, TreeMessage::CHANGED_HEADING);
    for (const std::string& path : changed) tree_message(stdout, TreeMessage::CHANGED_FILE, path.c_str());
  }
  list_not_done(listing.not_done);
  tree_message(stdout, TreeMessage::SUMMARY, converted, failed, copied, listing.links);
  if (!changed.empty()) tree_message(stdout, TreeMessage::SUMMARY_CHANGED, static_cast<unsigned>(changed.size()));
  if (!listing.not_done.empty())
    tree_message(stdout, TreeMessage::SUMMARY_NOT_DONE, static_cast<unsigned>(listing.not_done.size()));
  if (compile_check) summarise_compiles(paths, manifest);
  std::fflush(stdout);
  if (ninja_status != 0) tree_message(stderr, TreeMessage::NINJA_FAILED, ninja_status);
  // Nothing could run: Ninja did not start, or no job of the tree finished.
  const unsigned unfinished = static_cast<unsigned>(
      std::count_if(listing.not_done.begin(), listing.not_done.end(),
                    [](const NotDone& file) { return file.reason == NotDoneReason::unfinished; }));
  if (ninja_status < 0 || (ninja_status != 0 && jobs != 0 && unfinished == jobs)) return STATUS_UNUSABLE;
  return failures.empty() && changed.empty() && listing.kept.empty() && listing.not_done.empty() && ninja_status == 0
             ? 0
                                                                                                    : STATUS_FAILED;
}

// The own names of every converted file, when the run's rules want them;
// else none are left for the jobs to pass on.
int make_own_names(const TreePaths& paths, const TreeOptions& o, const Manifest& manifest, bool own_names) {
  platform::Folder private_folder;
  if (!own_names) {
    if (platform::open_folder(paths.private_dir(), private_folder))
      remove_below(private_folder, TreePaths::OWN_NAMES_FOLDER);
    return 0;
  }
  std::set<std::string, std::less<>> rule_names;
  const RuleRecords chosen = choose_rules(o.pipeline.rules, o.pipeline.no_standard).rules;
  for (const RuleRecord& rule : chosen.rules) rule_names.emplace(chosen.text(rule.name));
  platform::Folder source_root;
  int ctags_status = 0;
  const OwnNamesResult result = platform::open_folder(paths.source_dir, source_root)
                                    ? list_own_names(paths, source_root, manifest, rule_names, ctags_status)
                                    : OwnNamesResult::cannot_write;
  switch (result) {
    case OwnNamesResult::listed: return 0;
    case OwnNamesResult::no_ctags: tree_message(stderr, TreeMessage::NO_CTAGS, platform::CTAGS_MISSING_HINT); break;
    case OwnNamesResult::ctags_failed: tree_message(stderr, TreeMessage::CTAGS_FAILED, ctags_status); break;
    case OwnNamesResult::cannot_write: tree_message(stderr, TreeMessage::CANNOT_WRITE, paths.private_dir().c_str()); break;
  }
  return STATUS_UNUSABLE;
}

}  // namespace

int run_tree(TreeOptions o) {
  if (!make_names_absolute(o) || !rules_acceptable(o)) return STATUS_REFUSED;
  std::string source_dir;
  std::string output_dir;
  if (const int status = check_folders(o, source_dir, output_dir); status != 0) return status;
  const TreePaths paths{source_dir, output_dir};

  ScannedTree tree;
  std::string unreadable;
  if (!scan_tree(source_dir, o.includes, o.excludes, tree, unreadable)) {
    tree_message(stderr, TreeMessage::CANNOT_READ, unreadable.c_str());
    return STATUS_UNUSABLE;
  }
  if (std::binary_search(tree.folders.begin(), tree.folders.end(), std::string(PRIVATE_FOLDER)) ||
      std::any_of(tree.files.begin(), tree.files.end(), [](const ManifestEntry& e) { return e.path == PRIVATE_FOLDER; })) {
    tree_message(stderr, TreeMessage::PRIVATE_IN_SOURCE, PRIVATE_FOLDER);
    return STATUS_UNUSABLE;
  }
  if (!check_tree_names(tree, source_dir, output_dir)) return STATUS_UNUSABLE;
  for (const std::string& special : tree.special) tree_message(stderr, TreeMessage::SPECIAL_FILE, special.c_str());
  // The names the tree defines matter to rules other than exactly the standard ones.
  const bool own_names = !rules_exactly_standard(o.pipeline.rules, o.pipeline.no_standard);
  if (own_names && platform::find_program_on_path((std::string("ctags") + platform::PROGRAM_SUFFIX).c_str()).empty()) {
    tree_message(stderr, TreeMessage::NO_CTAGS, platform::CTAGS_MISSING_HINT);
    return STATUS_UNUSABLE;
  }
  const std::string ninja = platform::find_program_on_path((std::string("ninja") + platform::PROGRAM_SUFFIX).c_str());
  if (ninja.empty()) {
    tree_message(stderr, TreeMessage::NO_NINJA, platform::NINJA_MISSING_HINT);
    return STATUS_UNUSABLE;
  }

  CompileSetup compile_setup;
  if (o.compile_check)
    if (const int status = prepare_compile_check(o, paths, tree, compile_setup); status != 0) return status;

  Manifest old;
  if (!output_folders_safe(paths) || !read_old_records(paths, old)) return STATUS_UNUSABLE;
  set_aside_too_long(paths, tree);

  // Everything is checked: from here on the run writes, below OUTDIR held
  // open and never through a link. Removals come first, so that an
  // addition finds its place free.
  platform::Folder out;
  if (!make_output_root(output_dir, out) || !make_folders_below(out, std::string(PRIVATE_FOLDER) + "/status", 0755)) {
    tree_message(stderr, TreeMessage::CANNOT_WRITE, output_dir.c_str());
    return STATUS_UNUSABLE;
  }
  if (!output_folders_safe(paths)) return STATUS_UNUSABLE;
  Listing listing;
  listing.not_done = std::move(tree.not_done);
  Manifest manifest{source_dir, output_dir, o.force, portun_arguments(o), std::move(tree.files)};
  std::map<std::string, const ManifestEntry*> old_by_path;
  std::set<unsigned long> used;
  {
    std::map<std::string, EntryKind> present;
    for (const ManifestEntry& entry : manifest.entries) present.emplace(entry.path, entry.kind);
    std::vector<std::string> removed;
    for (const ManifestEntry& entry : old.entries) {
      // Left as they are: a file not done keeps its output, log and status.
      const bool not_done = std::any_of(listing.not_done.begin(), listing.not_done.end(),
                                        [&](const NotDone& file) { return is_under(entry.path, file.path); });
      const auto now = present.find(entry.path);
      const bool same_shape = now != present.end() && is_link_shaped(now->second) == is_link_shaped(entry.kind);
      if (same_shape) {
        old_by_path[entry.path] = &entry;
        continue;
      }
      if (!not_done) {
        const TreeMessage kept_as = now == present.end() ? TreeMessage::KEPT_REMOVED : TreeMessage::KEPT_EDITED;
        if (remove_outputs(paths, out, entry, o.force, listing, kept_as)) {
          removed.push_back(entry.path);
          continue;
        }
        if (now != present.end()) {
          // Its new shape waits until the user decides about the kept output.
          std::erase_if(manifest.entries, [&](const ManifestEntry& e) { return e.path == entry.path; });
          continue;
        }
      }
      ManifestEntry kept = entry;
      kept.kind = EntryKind::gone;
      manifest.entries.push_back(kept);
      used.insert(kept.index);
    }
    remove_emptied_folders(out, removed, tree.folders);
  }
  {
    std::vector<ManifestEntry> gone;
    std::vector<ManifestEntry> live;
    for (ManifestEntry& entry : manifest.entries) (entry.kind == EntryKind::gone ? gone : live).push_back(entry);
    make_folders(paths, out, tree.folders, live, listing);
    assign_indices(live, old_by_path, used);
    for (const ManifestEntry& entry : live) {
      clear_empty_folder(out, entry.path);
      if (entry.kind == EntryKind::convert) clear_empty_folder(out, log_below(entry.path));
      if (old_by_path.count(entry.path) != 0) continue;
      for (const std::string& own : {paths.status(entry.index), paths.capture(entry.index), paths.job_mark(entry.index)})
        remove_record_file(own);
    }
    manifest.entries = std::move(live);
    manifest.entries.insert(manifest.entries.end(), gone.begin(), gone.end());
  }
  for (ManifestEntry& entry : manifest.entries) {
    if (entry.kind != EntryKind::link) continue;
    const auto it = old_by_path.find(entry.path);
    const std::string target = entry.extra;
    switch (place_link(paths, entry, it == old_by_path.end() ? nullptr : it->second, o.force)) {
      case LinkOutcome::made: ++listing.links; break;
      case LinkOutcome::kept: listing.kept.emplace_back(TreeMessage::KEPT_UNOWNED, entry.path); break;
      case LinkOutcome::copied: tree_message(stderr, TreeMessage::LINK_COPIED, entry.path.c_str()); break;
      case LinkOutcome::not_made:
        tree_message(stderr, TreeMessage::LINK_NOT_MADE, entry.path.c_str(), target.c_str());
        break;
    }
  }
  std::sort(manifest.entries.begin(), manifest.entries.end(),
            [](const ManifestEntry& a, const ManifestEntry& b) { return a.path < b.path; });

  if (const int status = make_own_names(paths, o, manifest, own_names); status != 0) return status;
  const std::string program = platform::companion_program("portun-tree");
  const std::string compile_record = o.compile_check ? format_compile_setup(compile_setup) : std::string();
  const std::string compile_file = paths.private_dir() + '/' + COMPILE_RECORD;
  if (!(o.compile_check ? write_file_if_changed(compile_file, compile_record) &&
                              (!o.compile_command.empty() || write_stub_headers(paths, out))
                        : remove_record_file(compile_file)) ||
      !write_file_if_changed(paths.epoch(), "") ||
      !write_file_if_changed(paths.stamp(), stamp_text(o, manifest.portun_args, compile_record)) ||
      !write_file_if_changed(paths.manifest(), format_manifest(manifest)) ||
      !write_file_if_changed(paths.ninja_file(), format_ninja_file(manifest, program,
                                                                   o.compile_check ? compile_order(paths, manifest)
                                                                                   : CompileOrder{},
                                                                   own_names))) {
    tree_message(stderr, TreeMessage::CANNOT_WRITE, paths.private_dir().c_str());
    return STATUS_UNUSABLE;
  }
  mark_due_files(paths, out, manifest);
  const unsigned jobs = o.jobs != 0 ? o.jobs : platform::processor_count();
  // Started in its folder rather than told it by -C, which would have Ninja
  // print the folder's raw name, control bytes and all.
  const int ninja_status = platform::run_program(ninja, {"ninja", "-j", std::to_string(jobs), "-k", "0"}, nullptr,
                                                 paths.private_dir().c_str());
  // Ninja has stopped its edges and every job its pipeline: no summary, the
  // run ends as the request would have ended it.
  if (platform::termination_requested() != 0) return STATUS_FAILED;
  return summarise(paths, out, manifest, listing, ninja_status, o.compile_check);
}
