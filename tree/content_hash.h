// FNV-1a, 64 bits: enough to tell that a file's bytes changed, and small
// enough to keep here rather than take on a library for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

inline constexpr std::uint64_t CONTENT_HASH_START = 0xcbf29ce484222325ULL;

std::uint64_t hash_bytes(const void* data, std::size_t size, std::uint64_t hash = CONTENT_HASH_START);

// Hash of a whole file's bytes; false when it cannot be read.
bool hash_file(const std::string& path, std::uint64_t& hash);
// The same for an open stream, read from where it stands to its end.
bool hash_stream(std::FILE* file, std::uint64_t& hash);

// 16 lower-case hex digits, and back; false for anything else.
std::string hash_text(std::uint64_t hash);
bool parse_hash(const std::string& text, std::uint64_t& hash);
