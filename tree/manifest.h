// The manifest: what every edge of the Ninja file needs, found by its index.
//
//   portun-tree manifest 1 TTTTTTTTTTTT NNNNNNNN     table offset and length
//   source L:PATH                                    absolute SRCDIR
//   output L:PATH                                    absolute OUTDIR
//   force 0|1
//   option L:ARG                                     one per portun option
//   entry INDEX KIND L:PATH L:EXTRA DEVICE INODE     sorted by PATH
//   table
//   OOOOOOOOOOOO                                     entry offset per index
//
// Texts are length-prefixed, so any byte but a newline (refused earlier) may
// stand in them. An edge reads the first line, its table slot and its entry
// line: a constant cost however large the tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "file_io.h"

enum class EntryKind {
  convert,    // through the pipeline
  copy,       // copied unchanged
  link,       // a symbolic link; extra: its target as recreated
  link_copy,  // a link that could not be made: extra is the target's path under SRCDIR, copied
  gone,       // its source was removed but its output was kept
};

const char* entry_kind_name(EntryKind kind);

struct ManifestEntry {
  unsigned long index = 0;
  EntryKind kind = EntryKind::copy;
  std::string path;  // relative to SRCDIR and OUTDIR, '/' between folders
  std::string extra;
  // The file the scan saw (for a copied link, its target's): a job reads
  // this one file or none. Zero for a link, or read from an older manifest.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

struct Manifest {
  std::string source_dir;
  std::string output_dir;
  bool force = false;
  std::vector<std::string> portun_args;
  std::vector<ManifestEntry> entries;
};

std::string format_manifest(const Manifest& manifest);
// False for a text this program did not write: a line it cannot read, an
// index or path given twice, or a path that could leave its folder (see
// is_tree_path). Every path read back is one of these, so no damage to the
// file can make a run write or remove outside SRCDIR and OUTDIR.
bool parse_manifest(const std::string& text, Manifest& manifest);

// A path relative to SRCDIR or OUTDIR as the scan writes it: names joined by
// '/', none empty, "." or "..", no root, and nothing the platform would
// read as a separator or a drive.
bool is_tree_path(const std::string& path);

RecordRead read_manifest_file(const std::string& file, Manifest& manifest);

// Reads the header and the one entry of `index` from the file; false when
// the file is unreadable, malformed or has no such entry.
bool read_manifest_entry(const std::string& file, unsigned long index, Manifest& header, ManifestEntry& entry);
