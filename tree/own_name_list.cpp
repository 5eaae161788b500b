// Listing the names a tree defines.
#include "own_name_list.h"

#include <algorithm>
#include <memory>

#include "content_hash.h"
#include "file_io.h"
#include "tree_paths.h"

namespace {

bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_name_byte(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

// Empty fields are kept, so n separators give n + 1 fields and an empty line gives one empty
// field. The views point into the caller's text, which must outlive them.
std::vector<std::string_view> split(std::string_view line, char separator) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t end = line.find(separator);
    fields.push_back(line.substr(0, end));
    if (end == std::string_view::npos) return fields;
    line.remove_prefix(end + 1);
  }
}

// The kinds that define a name the converter may meet: functions with a
// body, macros, typedefs, struct, union and enum tags, enumerators and
// variables defined at file scope.
constexpr const char* DEFINITION_KINDS = "fdtsuegv";

// Replaces text with the bytes of one file under root. fread returns 0 both at the end and on an
// error, so ferror decides whether what was read is the whole file.
bool read_below(const platform::Folder& root, const std::string& relative, std::string& text) {
  return act_below(root, relative, false, [&](const platform::Folder& parent, const std::string& name) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::open_file_in(parent, name), std::fclose);
    if (!file) return false;
    text.clear();
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, got);
    return !std::ferror(file.get());
  });
}

// Copied C sources and headers are listed too, since a converted file may use names they define.
// They get no own-names file themselves.
bool is_listed_source(const ManifestEntry& entry) {
  if (entry.kind == EntryKind::convert) return true;
  return entry.kind == EntryKind::copy && (entry.path.ends_with(".c") || entry.path.ends_with(".h"));
}

}  // namespace

// Groups the definitions by the file name ctags printed, which for list_own_names is the hash the
// copy was stored under. Lines with too few fields, or whose name is not a plain C identifier, are
// passed over; the cache relies on this, as its fields are split at spaces.
std::map<std::string, std::vector<DefinedName>> parse_ctags_output(std::string_view tags) {
  std::map<std::string, std::vector<DefinedName>> found;
  for (const std::string_view line : split(tags, '\n')) {
    if (line.empty() || line.front() == '!') continue;  // the pseudo-tags
    // NAME TAB FILE TAB PATTERN;" TAB fields...
    const std::vector<std::string_view> fields = split(line, '\t');
    if (fields.size() < 4) continue;
    const std::string_view name = fields[0];
    if (name.empty() || !is_name_start(name.front()) ||
        !std::all_of(name.begin(), name.end(), [](char c) { return is_name_byte(c); }))
      continue;
    const std::string_view pattern = fields[2];
    // Passes over a tag whose name, where it first occurs in the pattern, is directly followed by
    // '@'.
    if (const std::size_t at = pattern.find(name);
        at != std::string_view::npos && at + name.size() < pattern.size() && pattern[at + name.size()] == '@')
      continue;
    DefinedName defined;
    defined.name = std::string(name);
    for (std::size_t i = 3; i < fields.size(); ++i) {
      if (fields[i].starts_with("line:")) defined.line = std::atoll(std::string(fields[i].substr(5)).c_str());
      if (fields[i].starts_with("file:")) defined.file_scoped = true;
      if (fields[i].size() == 1) defined.kind = fields[i].front();
    }
    found[std::string(fields[1])].push_back(std::move(defined));
  }
  return found;
}

// NONE comes first so that no configuration file of the user changes the output. The language is
// forced because the copies have a hash for a name and no extension to tell it by. The fields n, f
// and k are the line, the file scope and the kind that parse_ctags_output looks for.
std::vector<std::string> ctags_arguments(const std::string& list_file, const std::string& tags_file) {
  return {"ctags",
          "--options=NONE",
          "--quiet=yes",
          "--language-force=C",
          std::string("--kinds-C=") + DEFINITION_KINDS,
          "--fields=nfk",
          "--extras=F",
          "--links=no",
          "--sort=no",
          "-L",
          list_file,
          "-f",
          tags_file};
}

// Gives one "name, tab, path:line" line for each wanted name that the tree defines. The file's own
// definitions are entered first and try_emplace keeps the first place, so they win: with a static
// max at a.c:3 and a global one at b.c:9, a.c gets a.c:3 and other files get b.c:9. The map sorts
// by name, so the same definitions always give the same text.
std::string own_names_of(const std::string& path, const std::set<std::string, std::less<>>& wanted,
                         const std::vector<SourceDefinitions>& tree) {
  std::map<std::string, std::string, std::less<>> places;
  const auto place = [](const SourceDefinitions& source, const DefinedName& defined) {
    return source.path + ':' + std::to_string(defined.line);
  };
  for (const SourceDefinitions& source : tree) {
    if (source.path != path) continue;
    for (const DefinedName& defined : source.defined)
      if (wanted.contains(defined.name)) places.try_emplace(defined.name, place(source, defined));
  }
  // Definitions that count only in their own file are left out here. Among the others the first in
  // the order of tree wins.
  for (const SourceDefinitions& source : tree)
    for (const DefinedName& defined : source.defined)
      if (!defined.file_scoped && wanted.contains(defined.name)) places.try_emplace(defined.name, place(source, defined));
  std::string text;
  for (const auto& [name, where] : places) {
    // A name the own-names file could not hold back stays out.
    if (where.find_first_of("\n\r") != std::string::npos) continue;
    text += name + '\t' + where + '\n';
  }
  return text;
}

// Collects every word that looks like an identifier, with those in comments and strings and the
// keywords too. That is enough for the caller, which keeps only the names its rules know. From "x1
// = 0x1F" only x1 is taken.
std::set<std::string, std::less<>> identifiers_of(std::string_view text) {
  std::set<std::string, std::less<>> names;
  for (std::size_t i = 0; i < text.size();) {
    if (!is_name_start(text[i])) {
      // A number's letters are no name: 0x1F, 10UL.
      if (text[i] >= '0' && text[i] <= '9')
        while (i < text.size() && is_name_byte(text[i])) ++i;
      else
        ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && is_name_byte(text[i])) ++i;
    names.emplace(text.substr(start, i - start));
  }
  return names;
}

// A file with no definitions still gets its "file" line. That line is what makes its hash known
// next time, so ctags is not run for it again.
std::string format_definitions_cache(const std::map<std::uint64_t, std::vector<DefinedName>>& cache) {
  std::string text = "portun-tree names 1\n";
  for (const auto& [hash, defined] : cache) {
    text += "file " + hash_text(hash) + '\n';
    for (const DefinedName& name : defined)
      text += name.name + ' ' + std::to_string(name.line) + (name.file_scoped ? " 1 " : " 0 ") + name.kind + '\n';
  }
  return text;
}

// On false the map may already hold part of the cache, so the caller has to clear it.
bool parse_definitions_cache(const std::string& text, std::map<std::uint64_t, std::vector<DefinedName>>& cache) {
  const std::vector<std::string_view> lines = split(text, '\n');
  if (lines.empty() || lines.front() != "portun-tree names 1") return false;
  std::vector<DefinedName>* current = nullptr;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (line.empty()) continue;
    const std::vector<std::string_view> fields = split(line, ' ');
    if (fields.size() == 2 && fields[0] == "file") {
      std::uint64_t hash = 0;
      if (!parse_hash(std::string(fields[1]), hash)) return false;
      // Creates the entry even if no name follows. The pointer stays good while other hashes are
      // added, because a map does not move its elements.
      current = &cache[hash];
      continue;
    }
    if (current == nullptr || fields.size() != 4 || (fields[2] != "0" && fields[2] != "1") || fields[3].size() != 1)
      return false;
    current->push_back({std::string(fields[0]), std::atoll(std::string(fields[1]).c_str()), fields[2] == "1",
                        fields[3].front()});
  }
  return true;
}

bool counts_in_own_file_only(const std::string& path, const DefinedName& defined) {
  if (!defined.file_scoped) return false;
  return path.ends_with(".c") || defined.kind == 'f' || defined.kind == 'v';
}

// Reads the sources, runs ctags on those whose bytes are not in the cache, then writes the new
// cache and an own-names file for each converted source it read. ctags_status is set only when
// ctags was run.
OwnNamesResult list_own_names(const TreePaths& paths, const platform::Folder& source_root,
                              const Manifest& manifest, const std::set<std::string, std::less<>>& rule_names,
                              int& ctags_status) {
  const std::string ctags = platform::find_program_on_path((std::string("ctags") + platform::PROGRAM_SUFFIX).c_str());
  if (ctags.empty()) return OwnNamesResult::no_ctags;
  std::map<std::uint64_t, std::vector<DefinedName>> known;
  std::string cache_text;
  // A missing or damaged cache is no error: with nothing known, all sources go through ctags
  // again.
  if (read_record_file(paths.definitions(), cache_text) != RecordRead::ok ||
      !parse_definitions_cache(cache_text, known))
    known.clear();

  struct Source {
    const ManifestEntry* entry;
    std::uint64_t hash;
    std::set<std::string, std::less<>> wanted;
  };
  std::vector<Source> sources;
  std::map<std::uint64_t, std::string> unknown;  // hash -> bytes, for ctags
  for (const ManifestEntry& entry : manifest.entries) {
    if (!is_listed_source(entry)) continue;
    std::string text;
    if (!read_below(source_root, entry.path, text)) continue;  // its job says why
    Source source{&entry, hash_bytes(text.data(), text.size()), {}};
    // Hashing and the search for names must come before the text is moved into unknown below.
    if (entry.kind == EntryKind::convert) {
      std::set<std::string, std::less<>> names = identifiers_of(text);
      for (const std::string& name : names)
        if (rule_names.contains(name)) source.wanted.insert(name);
    }
    // Files with the same bytes share one hash, so ctags reads them once.
    if (!known.contains(source.hash)) unknown.emplace(source.hash, std::move(text));
    sources.push_back(std::move(source));
  }

  if (!unknown.empty()) {
    // ctags reads copies in the private folder, named by their hash: the
    // bytes hashed are the bytes read, and no name of the tree reaches it.
    const std::string folder = paths.ctags_dir();
    platform::Folder private_folder;
    if (!platform::open_folder(paths.private_dir(), private_folder)) return OwnNamesResult::cannot_write;
    // Clears what an earlier run may have left, so that no old tags file can be taken for the new
    // one.
    remove_below(private_folder, TreePaths::CTAGS_FOLDER);
    if (!make_folders_below(private_folder, TreePaths::CTAGS_FOLDER, 0700)) return OwnNamesResult::cannot_write;
    std::string list;
    for (const auto& [hash, text] : unknown) {
      const std::string name = hash_text(hash);
      if (!write_record_file(folder + '/' + name, text)) return OwnNamesResult::cannot_write;
      // The list holds bare names because ctags runs inside the folder. It prints them back the
      // same way, and the lookup by hash_text below depends on that.
      list += name + '\n';
    }
    if (!write_record_file(folder + "/files", list)) return OwnNamesResult::cannot_write;
    ctags_status = platform::run_program(ctags, ctags_arguments("files", "tags"), (folder + "/messages").c_str(),
                                         folder.c_str());
    std::string tags;
    if (ctags_status != 0 || read_record_file(folder + "/tags", tags) != RecordRead::ok) {
      remove_below(private_folder, TreePaths::CTAGS_FOLDER);
      return OwnNamesResult::ctags_failed;
    }
    std::map<std::string, std::vector<DefinedName>> found = parse_ctags_output(tags);
    // A file in which ctags found nothing gets an empty list here, which still marks its hash as
    // known.
    for (const auto& [hash, text] : unknown) known[hash] = std::move(found[hash_text(hash)]);
    remove_below(private_folder, TreePaths::CTAGS_FOLDER);
  }

  // Filled from the sources of this run alone, so definitions of files that have changed or gone
  // drop out of the cache.
  std::map<std::uint64_t, std::vector<DefinedName>> kept;
  std::vector<SourceDefinitions> tree;
  for (const Source& source : sources) {
    std::vector<DefinedName> defined = known[source.hash];
    std::sort(defined.begin(), defined.end(), [](const DefinedName& a, const DefinedName& b) { return a.line < b.line; });
    // Stored before the scope is changed below. The cache goes by bytes alone, and the same bytes
    // may stand under a .c and a .h path, which need different answers.
    kept[source.hash] = defined;
    for (DefinedName& name : defined) name.file_scoped = counts_in_own_file_only(source.entry->path, name);
    tree.push_back({source.entry->path, defined});
  }
  if (!write_file_if_changed(paths.definitions(), format_definitions_cache(kept))) return OwnNamesResult::cannot_write;
  platform::Folder private_folder;
  if (!platform::open_folder(paths.private_dir(), private_folder) ||
      !make_folders_below(private_folder, TreePaths::OWN_NAMES_FOLDER, 0755))
    return OwnNamesResult::cannot_write;
  // Runs only after tree is complete, as a name may be defined in a source that comes later. Files
  // whose text is the same as before are left alone, so their edges, which have them as inputs,
  // are not run again for nothing.
  for (const Source& source : sources) {
    if (source.entry->kind != EntryKind::convert) continue;
    if (!write_file_if_changed(paths.own_names(source.entry->index), own_names_of(source.entry->path, source.wanted, tree)))
      return OwnNamesResult::cannot_write;
  }
  return OwnNamesResult::listed;
}
