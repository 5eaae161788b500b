/*
 * Folds bytes into a 64-bit value one at a time, carrying the running hash from buffer to buffer,
 * so that a stream hashed in pieces gives the same result as one block; the text form turns that
 * value into digits and back without loss.
 */
#include "content_hash.h"

#include <cstdio>
#include <memory>

std::uint64_t hash_bytes(const void* data, std::size_t size, std::uint64_t hash) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

bool hash_stream(std::FILE* file, std::uint64_t& hash) {
  static thread_local char buffer[1 << 16];
  std::uint64_t h = CONTENT_HASH_START;
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
    h = hash_bytes(buffer, got, h);
    // A short read is the end or an error, which ferror tells apart below; the caller's hash is
    // set only on success.
    if (got < sizeof buffer) break;
  }
  if (std::ferror(file)) return false;
  hash = h;
  return true;
}

bool hash_file(const std::string& path, std::uint64_t& hash) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  return file && hash_stream(file.get(), hash);
}

std::string hash_text(std::uint64_t hash) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

bool parse_hash(const std::string& text, std::uint64_t& hash) {
  if (text.size() != 16) return false;
  std::uint64_t value = 0;
  for (const char c : text) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else
      return false;
    // Sixteen digits of four bits fill the value exactly: "ff" after zeros gives 15 << 4 | 15 =
    // 255.
    value = value << 4 | static_cast<std::uint64_t>(digit);
  }
  hash = value;
  return true;
}
