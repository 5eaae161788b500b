/*
 * Prints the tree program's messages. format_of maps a TreeMessage to a catalogue entry or to a
 * plain text kept here, and tree_message expands that format with its own small formatter and
 * writes the result to the stream. tree_message_text hands out the same format unexpanded. The
 * arguments are variadic, so the compiler's type system does not tie a call to its format:
 * changing a text's placeholders means changing its callers too.
 */
#include "tree_messages.h"

#include <cstdarg>
#include <string>

#include "messages.h"
#include "printable_name.h"

namespace {

// A message from the catalogue, or a line with no number of its own: the
// usage, the lines that list files under a heading, a file's status text.
struct TreeFormat {
  // Exactly one of the two pointers is set, the other is null. tree_message tests `numbered` and
  // tree_message_text tests `plain`, so both rely on this.
  const MessageEntry* numbered;
  const char* plain;
};

// The id is used directly as an index, so the catalogue must hold its entries in the order of
// MessageId.
TreeFormat numbered(MessageId id) { return {&message_catalogue()[static_cast<unsigned>(id)], nullptr}; }
TreeFormat plain(const char* text) { return {nullptr, text}; }

// The switch has no default, which lets a compiler warn when a new TreeMessage lacks a case. The
// "?" after it answers for a value outside the listed ones.
TreeFormat format_of(TreeMessage id) {
  switch (id) {
    case TreeMessage::BAD_ARGUMENT: return numbered(MessageId::KVR6001E);
    case TreeMessage::NOT_REGULAR_FILE: return numbered(MessageId::KVR6002E);
    case TreeMessage::SOURCE_MISSING: return numbered(MessageId::KVR6003E);
    case TreeMessage::SOURCE_NOT_FOLDER: return numbered(MessageId::KVR6004E);
    case TreeMessage::OUTPUT_IS_FILE: return numbered(MessageId::KVR6005E);
    case TreeMessage::SAME_FOLDER: return numbered(MessageId::KVR6006E);
    case TreeMessage::OUTPUT_IN_SOURCE: return numbered(MessageId::KVR6007E);
    case TreeMessage::SOURCE_IN_OUTPUT: return numbered(MessageId::KVR6008E);
    case TreeMessage::PRIVATE_IN_SOURCE: return numbered(MessageId::KVR6009E);
    case TreeMessage::NAME_NOT_WRITABLE: return numbered(MessageId::KVR6010E);
    case TreeMessage::RESERVED_NAME: return numbered(MessageId::KVR6011E);
    case TreeMessage::PATH_TOO_LONG: return numbered(MessageId::KVR6012E);
    case TreeMessage::CASE_CLASH: return numbered(MessageId::KVR6013E);
    case TreeMessage::SPECIAL_FILE: return numbered(MessageId::KVR6051I);
    case TreeMessage::NO_NINJA: return numbered(MessageId::KVR6014E);
    case TreeMessage::CANNOT_WRITE: return numbered(MessageId::KVR6015E);
    case TreeMessage::CANNOT_READ: return numbered(MessageId::KVR6016E);
    case TreeMessage::UNSAFE_FOLDER: return numbered(MessageId::KVR6018E);
    case TreeMessage::DAMAGED_RECORD: return numbered(MessageId::KVR6017E);
    case TreeMessage::NINJA_FAILED: return numbered(MessageId::KVR6054E);
    case TreeMessage::LINK_COPIED: return numbered(MessageId::KVR6052I);
    case TreeMessage::LINK_NOT_MADE: return numbered(MessageId::KVR6053I);
    case TreeMessage::KEPT_EDITED: return plain("  %s (changed since portun-tree wrote it)\n");
    case TreeMessage::KEPT_UNOWNED: return plain("  %s (not written by portun-tree)\n");
    case TreeMessage::KEPT_REMOVED: return plain("  %s (its source was removed)\n");
    // Takes three strings with an int before the last of them, in that order.
    case TreeMessage::FAILED_FILE: return plain("  %s: %s, status %d: %s\n");
    case TreeMessage::FAILED_HEADING: return numbered(MessageId::KVR6101E);
    case TreeMessage::KEPT_HEADING: return numbered(MessageId::KVR6102I);
    case TreeMessage::CHANGED_HEADING: return numbered(MessageId::KVR6104E);
    case TreeMessage::CHANGED_FILE: return plain("  %s\n");
    case TreeMessage::NOT_DONE_HEADING: return numbered(MessageId::KVR6103E);
    // Needs a string and then an unsigned; a size_t has to be cast first, as check_tree_names does
    // for its own limit.
    case TreeMessage::NOT_DONE_TOO_LONG: return plain("  %s (its path, or its output's or log's, is over %u characters)\n");
    case TreeMessage::NOT_DONE_UNREADABLE: return plain("  %s (cannot read its source: %s)\n");
    case TreeMessage::NOT_DONE_FOLDER: return plain("  %s (cannot make the folder %s)\n");
    case TreeMessage::NOT_DONE_UNFINISHED: return plain("  %s (its job did not finish)\n");
    case TreeMessage::SUMMARY: return numbered(MessageId::KVR6151I);
    case TreeMessage::SUMMARY_NOT_DONE: return numbered(MessageId::KVR6152I);
    case TreeMessage::SUMMARY_CHANGED: return numbered(MessageId::KVR6153I);
    case TreeMessage::BAD_JOB: return numbered(MessageId::KVR6019E);
    case TreeMessage::NO_COMPILER: return numbered(MessageId::KVR6020E);
    case TreeMessage::SUMMARY_COMPILE: return numbered(MessageId::KVR6154I);
    case TreeMessage::NO_CTAGS: return numbered(MessageId::KVR6025E);
    case TreeMessage::CTAGS_FAILED: return numbered(MessageId::KVR6026E);
  }
  return plain("?\n");
}

}  // namespace

// Each argument must have the type its placeholder reads: const char* for %s, unsigned for %u, int
// for %d. A mismatch is undefined behaviour, not an error message.
void tree_message(std::FILE* stream, TreeMessage id, ...) {
  va_list args;
  va_start(args, id);
  const TreeFormat format = format_of(id);
  std::string text;
  const char* c = format.plain;
  if (format.numbered != nullptr) {
    // The head in front; the rest of the catalogue's format after its "(%s) ".
    text.append(format.numbered->name).append("(").append(format.numbered->tags).append(") ");
    // The 5 is the length of "(%s) ", which follows the name in the catalogue's format: a name of
    // 8 characters skips 13. The tags were appended above, so that first %s must not take one of
    // the caller's arguments. A catalogue format without this head would be cut in the wrong
    // place.
    c = format.numbered->format + format.numbered->name.size() + 5;
  }
  for (; *c != '\0'; ++c) {
    // A percent sign that ends the format is copied as it is; stepping past it would move beyond
    // the terminator.
    if (*c != '%' || c[1] == '\0') {
      text += *c;
      continue;
    }
    // Only a single letter after the percent sign is understood. Widths and length modifiers are
    // not: "%ld" would print "ld" and leave its argument unread, shifting the ones after it.
    switch (*++c) {
      // Strings go through printable_name here, the format's own text does not, so newlines in a
      // format reach the stream unchanged.
      case 's': text += printable_name(va_arg(args, const char*)); break;
      case 'u': text += std::to_string(va_arg(args, unsigned)); break;
      case 'd': text += std::to_string(va_arg(args, int)); break;
      // Makes "%%" a single percent sign; another unknown letter is printed without its percent
      // sign.
      default: text += *c;
    }
  }
  va_end(args);
  // The whole message is built first and handed over in one call, not piece by piece.
  std::fwrite(text.data(), 1, text.size(), stream);
}

// For a numbered message the text still has its name and "(%s) " in front, which tree_message
// fills in from the catalogue. Code that formats this text itself has to supply the tags as the
// first argument.
const char* tree_message_text(TreeMessage id) {
  const TreeFormat format = format_of(id);
  return format.plain != nullptr ? format.plain : format.numbered->format;
}
