/*
 * Makes, stores and reads back what the compile check needs to know: the compiler's words, the
 * flags for files, and the stub headers that hide what Win32 lacks. format_compile_setup and
 * parse_compile_setup are two sides of one line-based record and must change together. A
 * compilation database goes through the JSON reader, then, where it holds a command string,
 * through split_command_line, and kept_database_flags reduces the words to those that matter for
 * the converted tree. Path work here is lexical, so the folders need not exist.
 */
#include "compile_setup.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "counted_text.h"
#include "platform.h"

namespace fs = std::filesystem;

namespace {

// The record's first line, compared whole: a record that begins with anything else is refused.
constexpr const char* MAGIC = "portun-tree compile 1";

// Made at build time from rules/win32-hidden-headers.txt.
constexpr const char* HIDDEN_HEADERS =
#include "win32_hidden_headers.inc"
    ;

// A path made absolute against `directory` and cleaned of "." and "..".
fs::path absolute_in(const std::string& path, const std::string& directory) {
  // For example, "../inc" against "/src/lib" gives "/src/inc".
  fs::path p(path);
  if (!p.is_absolute()) p = fs::path(directory) / p;
  return p.lexically_normal();
}

// The path below `root`, or empty when it lies outside.
bool relative_below(const fs::path& path, const std::string& root, fs::path& relative) {
  // Compares whole path components: below "/src", "/src/a/b.c" gives "a/b.c", while "/srcold/x.c"
  // gives "../srcold/x.c" and is refused. The root itself gives "." and counts as inside.
  relative = path.lexically_relative(fs::path(root).lexically_normal());
  return !relative.empty() && *relative.begin() != "..";
}

// ---- A JSON reader just large enough for a compilation database ------------

struct JsonValue {
  enum Kind { null, boolean, number, string, array, object } kind = null;
  // Filled for strings; numbers and booleans keep just their kind, as the database reader uses no
  // such values.
  std::string text;
  std::vector<JsonValue> items;
  // An object's members, names and values apart: a pair would need the
  // value's type complete here.
  std::vector<std::string> member_names;
  // Runs parallel to the names: the value at an index belongs to the name at the same index, so
  // both lists must grow together.
  std::vector<JsonValue> member_values;

  // The first of several equal names wins. A value that is no object has no names and gives null,
  // so callers may ask before they check the kind. The pointer holds as long as the object's
  // members are not changed.
  const JsonValue* member(const char* name) const {
    for (std::size_t i = 0; i < member_names.size(); ++i)
      if (member_names[i] == name) return &member_values[i];
    return nullptr;
  }
};

class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : text_(text) {}
  // The text must be one value with nothing but blanks after it.
  bool read(JsonValue& value) {
    if (!value_at(value, 0)) return false;
    blanks();
    return pos_ == text_.size();
  }

 private:
  // Bounds the recursion of value_at, so deeply nested input fails instead of using up the stack.
  // The root is at depth 0, and a value at depth 65 is refused.
  static constexpr int DEEPEST = 64;
  // A reference, not a copy: the text must outlive the reader.
  const std::string& text_;
  std::size_t pos_ = 0;

  void blanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
      ++pos_;
  }
  // Skips blanks even when the character does not match, which does no harm between tokens. Inside
  // a string it must not be used.
  bool take(char c) {
    blanks();
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  // Skips no blanks and leaves the position alone on a mismatch, so callers can try one word after
  // another, and string_at can use it inside a string.
  bool word(const char* w) {
    const std::string_view rest(text_.data() + pos_, text_.size() - pos_);
    if (!rest.starts_with(w)) return false;
    pos_ += std::string_view(w).size();
    return true;
  }
  // Writes a code point in one to four bytes, six bits to each following byte: 0x20AC becomes E2
  // 82 AC.
  static void put_utf8(std::string& out, unsigned long c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  bool hex4(unsigned long& c) {
    if (pos_ + 4 > text_.size()) return false;
    c = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = text_[pos_++];
      if (!std::isxdigit(static_cast<unsigned char>(h))) return false;
      // Setting bit 0x20 makes a letter lower case, so 'F' and 'f' both give 15.
      c = c * 16 + static_cast<unsigned long>(std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (h | 0x20) - 'a' + 10);
    }
    return true;
  }
  bool string_at(std::string& out) {
    if (!take('"')) return false;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return true;
      // JSON allows control characters in a string only as escapes.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) return false;
      const char e = text_[pos_++];
      switch (e) {
        case '"': case '\\': case '/': out += e; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned long c1 = 0;
          if (!hex4(c1)) return false;
          if (c1 >= 0xD800 && c1 < 0xDC00 && word("\\u")) {
            unsigned long c2 = 0;
            if (!hex4(c2) || c2 < 0xDC00 || c2 > 0xDFFF) return false;
            // Joins a surrogate pair into one code point: D83D and DE00 give 0x10000 + (0x3D <<
            // 10) + 0x200 = 0x1F600.
            c1 = 0x10000 + ((c1 - 0xD800) << 10) + (c2 - 0xDC00);
          }
          put_utf8(out, c1);
          break;
        }
        default: return false;
      }
    }
    return false;
  }
  // Expects a fresh value, whose kind is null. Children are read in place in the parent's list;
  // the reference stays good because the recursion adds to the child's own lists and not to the
  // parent's.
  bool value_at(JsonValue& v, int depth) {
    if (depth > DEEPEST) return false;
    blanks();
    if (pos_ >= text_.size()) return false;
    const char c = text_[pos_];
    if (c == '"') {
      v.kind = JsonValue::string;
      return string_at(v.text);
    }
    if (c == '[') {
      ++pos_;
      v.kind = JsonValue::array;
      // The empty array is settled here, since the loop demands a value after the bracket and
      // after each comma: "[1,]" fails.
      if (take(']')) return true;
      do {
        if (!value_at(v.items.emplace_back(), depth + 1)) return false;
      } while (take(','));
      return take(']');
    }
    if (c == '{') {
      ++pos_;
      v.kind = JsonValue::object;
      if (take('}')) return true;
      do {
        std::string key;
        if (!string_at(key) || !take(':')) return false;
        v.member_names.push_back(std::move(key));
        if (!value_at(v.member_values.emplace_back(), depth + 1)) return false;
      } while (take(','));
      return take('}');
    }
    if (word("true") || word("false")) {
      v.kind = JsonValue::boolean;
      return true;
    }
    // The kind is null from the start, so there is nothing to set.
    if (word("null")) return true;
    // Steps over the characters a number may hold without checking their order or keeping them. If
    // there are none, the text here is no JSON value.
    const std::size_t start = pos_;
    while (pos_ < text_.size() && (std::isdigit(static_cast<unsigned char>(text_[pos_])) ||
                                   std::string_view("+-.eE").find(text_[pos_]) != std::string_view::npos))
      ++pos_;
    v.kind = JsonValue::number;
    return pos_ != start;
  }
};

}  // namespace

// Writes one item to a line, a key and then its value. Repeated keys keep the order of the lists,
// which matters for compiler arguments.
std::string format_compile_setup(const CompileSetup& s) {
  std::string text = std::string(MAGIC) + "\nprogram ";
  put_counted_text(text, s.program);
  text += std::string("\ngcc-like ") + (s.gcc_like ? "1" : "0") + "\ndefine ";
  put_counted_text(text, s.define_name);
  text += '\n';
  for (const std::string& word : s.words) {
    text += "word ";
    put_counted_text(text, word);
    text += '\n';
  }
  for (const std::string& flag : s.default_flags) {
    text += "flag ";
    put_counted_text(text, flag);
    text += '\n';
  }
  // Names the file again on each of its flags' lines, so that the reader can add flag by flag
  // without remembering a current file.
  for (const auto& [file, flags] : s.file_flags)
    for (const std::string& flag : flags) {
      text += "file ";
      put_counted_text(text, file);
      text += ' ';
      put_counted_text(text, flag);
      text += '\n';
    }
  return text;
}

// Adds to the lists of the setup it is given, so the caller should pass a fresh one. After a false
// return it may be partly filled.
bool parse_compile_setup(const std::string& text, CompileSetup& s) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != MAGIC) return false;
  bool has_program = false;
  bool has_kind = false;
  while (std::getline(in, line)) {
    std::size_t pos = line.find(' ');
    if (pos == std::string::npos) return false;
    // The key ends at the first blank; the position then moves on to where the value starts.
    const std::string key = line.substr(0, pos++);
    std::string value;
    if (key == "gcc-like") {
      // The value is a bare digit and not a counted text, so it is handled before
      // take_counted_text: exactly one character, 0 or 1, must be left.
      if (line.size() != pos + 1 || (line[pos] != '0' && line[pos] != '1')) return false;
      s.gcc_like = line[pos] == '1';
      has_kind = true;
      continue;
    }
    if (!take_counted_text(line, pos, value)) return false;
    if (key == "program") {
      s.program = value;
      has_program = true;
    } else if (key == "define") {
      s.define_name = value;
    } else if (key == "word") {
      s.words.push_back(value);
    } else if (key == "flag") {
      s.default_flags.push_back(value);
    } else if (key == "file") {
      std::string flag;
      // A file line holds two counted texts, the file and one flag, with a single blank between
      // them.
      if (pos >= line.size() || line[pos++] != ' ' || !take_counted_text(line, pos, flag)) return false;
      s.file_flags[value].push_back(flag);
    } else {
      return false;
    }
    // Anything left behind the value makes the whole record invalid.
    if (pos != line.size()) return false;
  }
  // The program, the kind and at least one word are required; a missing define line is accepted.
  return has_program && has_kind && !s.words.empty();
}

std::vector<std::string> compile_words(const std::string& command, const std::string& stub_folder,
                                       const std::string& define_name) {
  std::vector<std::string> words;
  if (command.empty()) {
    // -std pinned so that a later GCC's default dialect does not move the
    // baseline; GNU rather than ISO, which would hide the old POSIX names.
    words = {BASELINE_COMPILER, "-std=gnu17", "-isystem", stub_folder, "-fsyntax-only",
             "-Werror=implicit-function-declaration"};
  } else {
    std::istringstream in(command);
    // Splits at white space alone. Quotes mean nothing here, unlike in split_command_line.
    for (std::string word; in >> word;) words.push_back(word);
  }
  // Added for the baseline and a given command alike, so the list is never empty, as
  // parse_compile_setup requires.
  words.push_back("-D" + define_name);
  return words;
}

// Reduces the program to its bare name in lower case before comparing: "C:\VC\CL.EXE" becomes "cl"
// and is not gcc-like, nor is "clang-cl", but "gcc" is. Every name not known as cl's kind counts
// as gcc-like.
bool is_gcc_like(const std::string& program) {
  // Either separator: a Windows name may be read on any platform.
  std::string name = program.substr(program.find_last_of("/\\") + 1);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name.ends_with(".exe")) name.resize(name.size() - 4);
  return name != "cl" && !name.ends_with("-cl");
}

std::vector<std::pair<std::string, std::string>> win32_stub_headers() {
  std::vector<std::pair<std::string, std::string>> stubs;
  std::istringstream in(HIDDEN_HEADERS);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string header;
    std::string kind;
    // Skips blank lines, lines that start with '#' and lines without a kind. The header is not
    // empty once it was read, so its first character can be looked at.
    if (!(fields >> header) || header[0] == '#' || !(fields >> kind)) continue;
    // The same texts as the baseline's script writes: a compiler message
    // names a stopped header the same way in both.
    stubs.emplace_back(header, kind == "stop" ? "#error \"" + header + " is not a Win32 header\"\n"
                                              : "/* " + header + ": its contents are not part of Win32 */\n");
  }
  return stubs;
}

// Keeps include folders, forced includes, defines, undefines and the language standard, in their
// given order, and drops the rest, the source's name among them.
std::vector<std::string> kept_database_flags(const std::vector<std::string>& arguments, const std::string& directory,
                                             const std::string& source_dir, const std::string& output_dir) {
  std::vector<std::string> kept;
  // A folder under SRCDIR, as the same folder under OUTDIR; empty otherwise.
  const auto mapped = [&](const std::string& path) {
    fs::path relative;
    if (!relative_below(absolute_in(path, directory), source_dir, relative)) return std::string();
    return (fs::path(output_dir) / relative).lexically_normal().generic_string();
  };
  // The first argument is the compiler itself.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    bool taken = false;
    for (const char* option : {"-iquote", "-isystem", "-I", "-include"}) {
      const std::string name(option);
      if (!arg.starts_with(name)) continue;
      // Takes both spellings, "-Iinc" and "-I inc". With directory "/src/lib", SRCDIR "/src" and
      // OUTDIR "/out", "-I../inc" becomes the two words "-I" and "/out/inc".
      std::string value = arg.substr(name.size());
      if (value.empty()) {
        // An option at the very end without its value is dropped: no test below matches it.
        if (i + 1 >= arguments.size()) break;
        value = arguments[++i];
      }
      const std::string folder = mapped(value);
      // UNIX system folders and the like are no part of the Win32 build;
      // a forced include outside the tree stays as given.
      if (!folder.empty()) {
        kept.push_back(name);
        kept.push_back(folder);
      } else if (name == "-include") {
        kept.push_back(name);
        kept.push_back(value);
      }
      // Set even when the folder was dropped, as the option has been dealt with and its value
      // already passed.
      taken = true;
      break;
    }
    if (taken) continue;
    if (arg.starts_with("-D") || arg.starts_with("-U")) {
      if (arg.size() > 2) {
        kept.push_back(arg);
      } else if (i + 1 < arguments.size()) {
        // Joins the two-word form into one, so "-D" and "X=1" become "-DX=1".
        kept.push_back(arg + arguments[++i]);
      }
    } else if (arg.starts_with("-std=")) {
      kept.push_back(arg);
    } else if (arg == "-o" || arg == "-MF" || arg == "-MT" || arg == "-MQ" || arg == "-x") {
      ++i;  // its value is no source file
    }
  }
  return kept;
}

std::vector<std::string> split_command_line(const std::string& command) {
  std::vector<std::string> words;
  std::string word;
  // Kept apart from the word's text so that an empty pair of quotes still makes an argument, an
  // empty one.
  bool in_word = false;
  for (std::size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
      continue;
    }
    in_word = true;
    // Outside quotes a backslash makes the next character plain, even a blank or a quote. As the
    // command's last character it stands for itself.
    if (c == '\\' && i + 1 < command.size()) {
      word += command[++i];
    } else if (c == '\'') {
      // Nothing is special between single quotes, so the next one ends the part. Without a closing
      // quote the rest of the command is taken. Text on either side joins the same word: -D'A B'
      // gives "-DA B".
      const std::size_t end = command.find('\'', i + 1);
      word += command.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
      i = end == std::string::npos ? command.size() : end;
    } else if (c == '"') {
      for (++i; i < command.size() && command[i] != '"'; ++i) {
        // Between double quotes a backslash is dropped only before these four characters; before
        // any other it stays in the word.
        if (command[i] == '\\' && i + 1 < command.size() &&
            std::string_view("\"\\$`").find(command[i + 1]) != std::string_view::npos)
          ++i;
        word += command[i];
      }
    } else {
      word += c;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

// Fills the map with flags by path below SRCDIR. When a later entry is malformed the call fails,
// but the flags of the entries before it are already in the map.
bool read_compile_database(const std::string& file, const std::string& source_dir, const std::string& output_dir,
                           std::map<std::string, std::vector<std::string>>& flags, std::string& error) {
  std::string text;
  // A database of a large tree runs to some megabytes; a limit keeps a
  // wrong name (a device, a huge file) from being read whole.
  if (platform::read_regular_file(file, std::size_t{1} << 30, text) != platform::ReadStatus::ok) {
    error = "cannot read the compilation database " + file;
    return false;
  }
  JsonValue root;
  if (!JsonReader(text).read(root) || root.kind != JsonValue::array) {
    error = file + " is not a compilation database (a JSON array)";
    return false;
  }
  for (const JsonValue& entry : root.items) {
    const JsonValue* directory = entry.member("directory");
    const JsonValue* name = entry.member("file");
    const JsonValue* command = entry.member("command");
    const JsonValue* arguments = entry.member("arguments");
    // Covers entries that are no objects too: their members came back as null above.
    if (entry.kind != JsonValue::object || directory == nullptr || directory->kind != JsonValue::string ||
        name == nullptr || name->kind != JsonValue::string) {
      error = file + ": an entry without directory and file";
      return false;
    }
    std::vector<std::string> words;
    // The argument list is preferred when both forms are present, as it needs no splitting.
    if (arguments != nullptr && arguments->kind == JsonValue::array) {
      for (const JsonValue& word : arguments->items) words.push_back(word.text);
    } else if (command != nullptr && command->kind == JsonValue::string) {
      words = split_command_line(command->text);
    } else {
      error = file + ": an entry without command or arguments";
      return false;
    }
    fs::path relative;
    // A file outside SRCDIR is passed over and is no error.
    if (!relative_below(absolute_in(name->text, directory->text), source_dir, relative)) continue;
    // The key uses forward slashes on every platform: "/src/lib/a.c" is stored as "lib/a.c" for
    // SRCDIR "/src". If a file is listed twice, the later entry replaces the earlier one.
    flags[relative.generic_string()] = kept_database_flags(words, directory->text, source_dir, output_dir);
  }
  return true;
}
