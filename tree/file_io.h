// Whole-file reads and writes of the tree's own files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

bool read_whole_file(const std::string& path, std::string& text);

// A record of the tree's own (the manifest, a status file) read whole:
// missing when there is none, damaged when something else stands there or
// it cannot be read.
enum class RecordRead { ok, missing, damaged };
RecordRead read_record_file(const std::string& path, std::string& text);

// Writes PATH.new, then renames it over PATH: a reader sees the old file or
// the new one, never half of one.
bool write_file_replacing(const std::string& path, const std::string& text);

// Writes only when the file's bytes differ (or it is missing), so that its
// time moves only when its content did. Returns false on a failed write.
bool write_file_if_changed(const std::string& path, const std::string& text);

// A file's modification time as one number, comparable with itself only.
std::int64_t time_number(std::filesystem::file_time_type time);
