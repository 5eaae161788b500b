/*
 * Turns a manifest into text and back, and lets a job fetch one entry without reading the rest.
 * Writing puts a first line of fixed length, the header lines, the entries and then a table with
 * the byte offset of each index. A whole read checks the entire text and refuses repeated indices
 * or paths. A single read goes from the first line to the header, the table slot and the entry
 * line, so it can check only what it reads. Both readers share the same line parsers and path
 * checks, so a change to the written format must be made in them too.
 */
#include "manifest.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "counted_text.h"
#include "file_io.h"
#include "platform.h"

namespace {

constexpr const char* MAGIC = "portun-tree manifest 1 ";
constexpr std::size_t OFFSET_WIDTH = 12;
// The 23 is the length of MAGIC; a space, an 8-digit count and the newline complete the line, 45
// bytes in all. Offsets are worked out from this before the line itself exists, so a change to
// MAGIC must change the 23 as well.
constexpr std::size_t FIRST_LINE_LENGTH = 23 + OFFSET_WIDTH + 1 + 8 + 1;
// parse_kind tries only the kinds listed here. A new kind needs a place here and a name in
// entry_kind_name, or a manifest that holds it is written but refused when read back.
constexpr EntryKind KINDS[] = {EntryKind::convert, EntryKind::copy, EntryKind::link, EntryKind::link_copy,
                               EntryKind::gone};

// Zeros go in front up to the width: 45 in 12 places becomes 000000000045. A longer number is
// returned uncut.
std::string padded(unsigned long value, std::size_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

// The first byte must be a digit because strtoul itself would skip blanks and accept a sign. On
// success pos stands just after the last digit, where callers then check for the separator.
bool take_number(const std::string& line, std::size_t& pos, unsigned long& value) {
  if (pos >= line.size() || line[pos] < '0' || line[pos] > '9') return false;
  char* end = nullptr;
  value = std::strtoul(line.c_str() + pos, &end, 10);
  pos = static_cast<std::size_t>(end - line.c_str());
  return true;
}

// Device and inode numbers are 64 bits wide, while unsigned long has only 32 on some platforms.
bool take_wide_number(const std::string& line, std::size_t& pos, unsigned long long& value) {
  if (pos >= line.size() || line[pos] < '0' || line[pos] > '9') return false;
  char* end = nullptr;
  value = std::strtoull(line.c_str() + pos, &end, 10);
  pos = static_cast<std::size_t>(end - line.c_str());
  return true;
}

bool parse_kind(const std::string& name, EntryKind& kind) {
  for (const EntryKind k : KINDS) {
    if (name == entry_kind_name(k)) {
      kind = k;
      return true;
    }
  }
  return false;
}

// Reads the fields strictly in the order format_manifest writes them, with one space between each.
// The two texts are taken by their length, so a space inside a path does not end it.
bool parse_entry(const std::string& line, ManifestEntry& entry) {
  if (!line.starts_with("entry ")) return false;
  std::size_t pos = 6;
  if (!take_number(line, pos, entry.index) || pos >= line.size() || line[pos] != ' ') return false;
  const std::size_t kind_end = line.find(' ', ++pos);
  if (kind_end == std::string::npos || !parse_kind(line.substr(pos, kind_end - pos), entry.kind)) return false;
  pos = kind_end + 1;
  if (!take_counted_text(line, pos, entry.path) || pos >= line.size() || line[pos] != ' ') return false;
  ++pos;
  if (!take_counted_text(line, pos, entry.extra)) return false;
  if (pos == line.size()) return true;  // written before identities were kept
  unsigned long long device = 0;
  unsigned long long inode = 0;
  if (line[pos] != ' ' || !take_wide_number(line, ++pos, device) || pos >= line.size() || line[pos] != ' ' ||
      !take_wide_number(line, ++pos, inode) || pos != line.size())
    return false;
  entry.device = device;
  entry.inode = inode;
  return true;
}

// One header line; false at the first line that is not one.
bool parse_header_line(const std::string& line, Manifest& m) {
  std::size_t pos = 0;
  std::string text;
  if (line.starts_with("source ")) {
    pos = 7;
    return take_counted_text(line, pos, m.source_dir) && pos == line.size();
  }
  if (line.starts_with("output ")) {
    pos = 7;
    return take_counted_text(line, pos, m.output_dir) && pos == line.size();
  }
  // Only these two exact lines are accepted, so the last character alone gives the value.
  if (line == "force 0" || line == "force 1") {
    m.force = line.back() == '1';
    return true;
  }
  if (line.starts_with("option ")) {
    pos = 7;
    if (!take_counted_text(line, pos, text) || pos != line.size()) return false;
    m.portun_args.push_back(text);
    return true;
  }
  return false;
}

// The length must be exact, counting the newline that getline removed, since every offset in the
// file builds on it.
bool parse_first_line(const std::string& line, unsigned long& table, unsigned long& count) {
  if (line.size() + 1 != FIRST_LINE_LENGTH || !line.starts_with(MAGIC)) return false;
  std::size_t pos = std::strlen(MAGIC);
  return take_number(line, pos, table) && pos < line.size() && line[pos] == ' ' && take_number(line, ++pos, count) &&
         pos == line.size();
}

// SRCDIR and OUTDIR as the run wrote them: absolute, with no way up.
bool is_folder_name(const std::string& name) {
  const std::filesystem::path path(name);
  if (!path.is_absolute()) return false;
  for (const std::filesystem::path& part : path)
    if (part == "..") return false;
  return true;
}

bool entry_is_sound(const ManifestEntry& entry) {
  // A copied link's extra is the path of the file it copies under SRCDIR;
  // any other link's is a target recreated as it is, never resolved.
  return is_tree_path(entry.path) && (entry.kind != EntryKind::link_copy || is_tree_path(entry.extra));
}

// An insert that reports no new element means the index or the path was already there. Missing
// source or output lines are caught too, because an empty name is not an absolute path.
bool manifest_is_sound(const Manifest& m) {
  if (!is_folder_name(m.source_dir) || !is_folder_name(m.output_dir)) return false;
  std::set<unsigned long> indices;
  std::set<std::string> paths;
  for (const ManifestEntry& e : m.entries)
    if (!entry_is_sound(e) || !indices.insert(e.index).second || !paths.insert(e.path).second) return false;
  return true;
}

}  // namespace

// Checks one name at a time between slashes. An empty name is refused, which rules out the empty
// path, a leading or trailing slash and a doubled one: "a/" passes "a" and then fails on the empty
// rest. Where the backslash separates folders, it and the colon are refused as well.
bool is_tree_path(const std::string& path) {
  const bool backslash_separates = platform::DIRECTORY_SEPARATOR == '\\';
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view name(path.data() + start, end - start);
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name)
      if (c == '\0' || c == '\n' || c == '\r' || (backslash_separates && (c == '\\' || c == ':'))) return false;
    if (end == path.size()) return true;
    start = end + 1;
  }
}

const char* entry_kind_name(EntryKind kind) {
  switch (kind) {
    case EntryKind::convert: return "convert";
    case EntryKind::copy: return "copy";
    case EntryKind::link: return "link";
    case EntryKind::link_copy: return "link-copy";
    case EntryKind::gone: return "gone";
  }
  return "?";
}

std::string format_manifest(const Manifest& m) {
  std::string body;
  body += "source ";
  put_counted_text(body, m.source_dir);
  body += "\noutput ";
  put_counted_text(body, m.output_dir);
  body += m.force ? "\nforce 1\n" : "\nforce 0\n";
  for (const std::string& arg : m.portun_args) {
    body += "option ";
    put_counted_text(body, arg);
    body += '\n';
  }
  // There is one slot for each index up to the highest, used or not. Entries 0 and 3 give four
  // slots, and slots 1 and 2 stay 0, which marks them as having no entry; no real offset can be 0,
  // as the first line stands there.
  unsigned long slots = 0;
  for (const ManifestEntry& e : m.entries) slots = std::max(slots, e.index + 1);
  std::vector<unsigned long> offsets(slots, 0);
  for (const ManifestEntry& e : m.entries) {
    // The offset must be taken before the entry is appended, so that it points at the first byte
    // of its line.
    offsets[e.index] = FIRST_LINE_LENGTH + body.size();
    body += "entry " + std::to_string(e.index) + ' ' + entry_kind_name(e.kind) + ' ';
    put_counted_text(body, e.path);
    body += ' ';
    put_counted_text(body, e.extra);
    body += ' ' + std::to_string(e.device) + ' ' + std::to_string(e.inode) + '\n';
  }
  body += "table\n";
  // The table offset counts the "table" line as part of the body, so it points at the first slot
  // and not at that word.
  std::string text = MAGIC + padded(FIRST_LINE_LENGTH + body.size(), OFFSET_WIDTH) + ' ' + padded(slots, 8) + '\n';
  text += body;
  for (const unsigned long offset : offsets) text += padded(offset, OFFSET_WIDTH) + '\n';
  return text;
}

bool parse_manifest(const std::string& text, Manifest& m) {
  m = Manifest{};
  std::istringstream in(text);
  std::string line;
  unsigned long table = 0;
  unsigned long count = 0;
  if (!std::getline(in, line) || !parse_first_line(line, table, count)) return false;
  // The loop stops at the first line that is no header line and leaves it in line for the loop
  // below, which therefore reads a new one only after its first round.
  while (std::getline(in, line) && parse_header_line(line, m)) {
  }
  for (;; std::getline(in, line)) {
    // The table an edge seeks in must be whole and where the first line says.
    if (line == "table")
      return in.tellg() == static_cast<std::streamoff>(table) && text.size() == table + count * (OFFSET_WIDTH + 1) &&
             manifest_is_sound(m);
    ManifestEntry entry;
    if (!in || !parse_entry(line, entry)) return false;
    m.entries.push_back(std::move(entry));
  }
}

bool read_manifest_entry(const std::string& file, unsigned long index, Manifest& header, ManifestEntry& entry) {
  std::ifstream in(file, std::ios::binary);
  std::string line;
  unsigned long table = 0;
  unsigned long count = 0;
  if (!std::getline(in, line) || !parse_first_line(line, table, count) || index >= count) return false;
  while (std::getline(in, line) && parse_header_line(line, header)) {
  }
  // A getline that ran into the end of the file leaves the stream failed, and a failed stream does
  // not seek.
  in.clear();
  // Each slot takes 13 bytes with its newline: with the table at 500, index 2 is at 500 + 2 * 13 =
  // 526.
  in.seekg(static_cast<std::streamoff>(table + index * (OFFSET_WIDTH + 1)));
  unsigned long offset = 0;
  std::size_t pos = 0;
  if (!std::getline(in, line) || !take_number(line, pos, offset) || offset == 0) return false;
  in.seekg(static_cast<std::streamoff>(offset));
  // The index in the entry line must match the one asked for, so a wrong offset that happens to
  // land on another entry is refused.
  return std::getline(in, line) && parse_entry(line, entry) && entry.index == index && entry_is_sound(entry) &&
         is_folder_name(header.source_dir) && is_folder_name(header.output_dir);
}

// Keeps a file that is not there apart from one that cannot be used; a text that parse_manifest
// refuses counts as damaged.
RecordRead read_manifest_file(const std::string& file, Manifest& manifest) {
  std::string text;
  switch (read_record_file(file, text)) {
    case RecordRead::ok: break;
    case RecordRead::missing: return RecordRead::missing;
    case RecordRead::damaged: return RecordRead::damaged;
  }
  return parse_manifest(text, manifest) ? RecordRead::ok : RecordRead::damaged;
}
