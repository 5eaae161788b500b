#include "file_io.h"

#include <cstdio>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;

bool read_whole_file(const std::string& path, std::string& text) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return false;
  text.clear();
  char buffer[1 << 14];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
    text.append(buffer, got);
    if (got < sizeof buffer) break;
  }
  return std::ferror(file.get()) == 0;
}

RecordRead read_record_file(const std::string& path, std::string& text) {
  std::error_code error;
  const fs::file_status found = fs::symlink_status(path, error);
  if (found.type() == fs::file_type::not_found) return RecordRead::missing;
  if (found.type() != fs::file_type::regular) return RecordRead::damaged;
  return read_whole_file(path, text) ? RecordRead::ok : RecordRead::damaged;
}

bool write_file_replacing(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".new";
  {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(temporary.c_str(), "wb"), std::fclose);
    if (!file) return false;
    if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() || std::fflush(file.get()) != 0) {
      file.reset();
      std::remove(temporary.c_str());
      return false;
    }
  }
  std::error_code error;
  fs::rename(temporary, path, error);
  if (error) std::remove(temporary.c_str());
  return !error;
}

bool write_file_if_changed(const std::string& path, const std::string& text) {
  std::string old;
  if (read_whole_file(path, old) && old == text) return true;
  return write_file_replacing(path, text);
}

std::int64_t time_number(fs::file_time_type time) {
  return static_cast<std::int64_t>(time.time_since_epoch().count());
}
