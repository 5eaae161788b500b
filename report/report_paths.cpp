// Path arithmetic of the report, on text alone.
#include "report_paths.h"

#include "platform.h"

namespace report {

namespace {

// Turns the paths found in logs into one form and splits them into a root and a path inside it.
// normal_path comes first, because path_inside compares plain text and knows only '/' as
// separator. find_roots settles the two roots once for the report; locate then cuts a file's path
// down to its root, and full_path puts the two together again. Nothing here asks the file system,
// so links are not followed and a path need not exist.
bool is_separator(char c) { return c == '/' || c == platform::DIRECTORY_SEPARATOR; }

bool has_drive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

}  // namespace

bool is_absolute_path(std::string_view path) {
  return (!path.empty() && is_separator(path[0])) || (has_drive(path) && path.size() > 2 && is_separator(path[2]));
}

// Gives one spelling per path, with '/' as separator: C:/a/./b/../c becomes C:/a/c. A ".."
// directly below a root is dropped, so /../a is /a, while a relative ../a keeps it. When nothing
// is left, as for a/.., the result is ".".
std::string normal_path(std::string_view path) {
  std::string root;
  std::size_t at = 0;
  if (has_drive(path)) {
    root = std::string(path.substr(0, 2));
    at = 2;
  }
  if (at < path.size() && is_separator(path[at])) {
    root += '/';
    ++at;
    if (root == "/" && at < path.size() && is_separator(path[at])) {
      root = "//";  // a network share
      ++at;
    }
  }
  std::vector<std::string_view> parts;
  // The bound includes path.size(), where substr gives an empty part that is skipped; the step to
  // end + 1 then ends the loop.
  while (at <= path.size()) {
    std::size_t end = at;
    while (end < path.size() && !is_separator(path[end])) ++end;
    const std::string_view part = path.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") parts.pop_back();
      else if (root.empty()) parts.push_back(part);
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  std::string normal = root;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) normal += '/';
    normal += parts[i];
  }
  return normal.empty() ? "." : normal;
}

// Empty means "not inside", and also that the path is the root itself. The character after the
// root has to be a slash, so /out2/a is not taken as inside /out; a root such as / already ends in
// one.
std::string path_inside(std::string_view path, std::string_view root) {
  if (root.empty() || path.size() <= root.size() || !path.starts_with(root)) return {};
  if (root.back() == '/') return std::string(path.substr(root.size()));
  if (path[root.size()] != '/') return {};
  return std::string(path.substr(root.size() + 1));
}

std::string percent_encoded(std::string_view path) {
  static const char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (char c : path) {
    // Unsigned, because a negative char would give an index outside HEX. Each byte is encoded by
    // itself: a space becomes %20, and a two-byte UTF-8 character becomes two such groups.
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                       byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += HEX[byte >> 4];
      out += HEX[byte & 15];
    }
  }
  return out;
}

std::string Roots::uri_of(const std::string& root) {
  std::string uri = "file://";
  if (root.starts_with("//")) uri = "file:";        // file://server/share
  else if (has_drive(root)) uri += '/';              // file:///C:/...
  // The drive's colon stays as it is.
  std::string encoded = has_drive(root) ? root.substr(0, 2) + percent_encoded(root.substr(2)) : percent_encoded(root);
  uri += encoded;
  if (uri.back() != '/') uri += '/';
  return uri;
}

Roots find_roots(const std::string& output_root, const std::string& source_root,
                 const std::string& current_directory, const std::vector<FileSummary>& files) {
  Roots roots;
  // Without an output root both roots stay empty, which locate takes as the sign of a single run.
  if (output_root.empty()) return roots;
  const auto absolute = [&](const std::string& path) {
    return normal_path(is_absolute_path(path) ? path : current_directory + "/" + path);
  };
  roots.output_root = absolute(output_root);
  if (!source_root.empty()) {
    roots.source_root = absolute(source_root);
    return roots;
  }
  // With no source root given, it is taken from the first file whose input path ends like its
  // output path. For /out/a/b.c under /out and the input /src/a/b.c, the shared end is a/b.c and
  // the root is /src. If no file fits, the source root stays empty.
  for (const FileSummary& file : files) {
    if (file.output_path.empty() || file.input_path.empty()) continue;
    const std::string inside = path_inside(normal_path(file.output_path), roots.output_root);
    const std::string input = normal_path(file.input_path);
    if (inside.empty() || input.size() <= inside.size() + 1 || !input.ends_with("/" + inside)) continue;
    roots.source_root = input.substr(0, input.size() - inside.size() - 1);
    if (roots.source_root.empty()) roots.source_root = "/";
    break;
  }
  return roots;
}

Location locate(const Roots& roots, const FileSummary& file, Side side) {
  const std::string& written = side == Side::output ? file.output_path : file.input_path;
  const std::string& root = side == Side::output ? roots.output_root : roots.source_root;
  const char* base = side == Side::output ? "OUTDIR" : "SRCDIR";
  const std::string normal = normal_path(written);
  if (roots.output_root.empty()) {
    // A single run: paths as written, relative ones to the folder it ran in.
    if (is_absolute_path(normal)) return {nullptr, normal};
    return {base, normal};
  }
  std::string inside = path_inside(normal, root);
  // The file lies outside its root, or the root is not known, so the path is given whole and
  // without a base.
  if (inside.empty()) return {nullptr, normal};
  return {base, inside};
}

std::string full_path(const Roots& roots, const Location& location) {
  if (location.base == nullptr) return location.path;
  const std::string& root = std::string_view(location.base) == "OUTDIR" ? roots.output_root : roots.source_root;
  if (root.empty()) return location.path;
  // A root that is just / already ends in a slash; a second one would make the path look like a
  // network share.
  return root.back() == '/' ? root + location.path : root + "/" + location.path;
}

}  // namespace report
