#include "tree_messages.h"

#include <cstdarg>
#include <string>

#include "printable_name.h"

namespace {

const char* format_of(TreeMessage id) {
  switch (id) {
    case TreeMessage::BAD_ARGUMENT: return "portun-tree: %s\n";
    case TreeMessage::NOT_REGULAR_FILE: return "portun-tree: %s needs a regular file: %s\n";
    case TreeMessage::SOURCE_MISSING: return "portun-tree: source folder not found: %s\n";
    case TreeMessage::SOURCE_NOT_FOLDER: return "portun-tree: source is not a folder: %s\n";
    case TreeMessage::OUTPUT_IS_FILE: return "portun-tree: output exists and is not a folder: %s\n";
    case TreeMessage::SAME_FOLDER: return "portun-tree: source and output are the same folder: %s\n";
    case TreeMessage::OUTPUT_IN_SOURCE: return "portun-tree: output folder %s lies inside source folder %s\n";
    case TreeMessage::SOURCE_IN_OUTPUT: return "portun-tree: source folder %s lies inside output folder %s\n";
    case TreeMessage::PRIVATE_IN_SOURCE: return "portun-tree: the source folder holds %s, the name of portun-tree's own folder\n";
    case TreeMessage::NAME_NOT_WRITABLE: return "portun-tree: name holds a newline or carriage return: %s\n";
    case TreeMessage::RESERVED_NAME: return "portun-tree: %s: name reserved on Windows: %s\n";
    case TreeMessage::PATH_TOO_LONG: return "portun-tree: %s: path over %u characters: %s\n";
    case TreeMessage::CASE_CLASH: return "portun-tree: %s: names differ only in case: %s and %s\n";
    case TreeMessage::SPECIAL_FILE: return "portun-tree: warning: not a file, folder or link, skipped: %s\n";
    case TreeMessage::NO_NINJA: return "portun-tree: ninja not found on PATH: %s\n";
    case TreeMessage::CANNOT_WRITE: return "portun-tree: cannot write %s\n";
    case TreeMessage::CANNOT_READ: return "portun-tree: cannot read %s\n";
    case TreeMessage::UNSAFE_FOLDER: return "portun-tree: refused, others could change the folder %s:\n";
    case TreeMessage::DAMAGED_RECORD: return "portun-tree: %s is damaged: remove %s to start afresh\n";
    case TreeMessage::NINJA_FAILED: return "portun-tree: ninja ended with status %d\n";
    case TreeMessage::LINK_COPIED: return "portun-tree: link copied, since links cannot be made here: %s\n";
    case TreeMessage::LINK_NOT_MADE: return "portun-tree: link not made: %s -> %s\n";
    case TreeMessage::KEPT_EDITED: return "  %s (changed since portun-tree wrote it)\n";
    case TreeMessage::KEPT_UNOWNED: return "  %s (not written by portun-tree)\n";
    case TreeMessage::KEPT_REMOVED: return "  %s (its source was removed)\n";
    case TreeMessage::FAILED_FILE: return "  %s: %s, status %d: %s\n";
    case TreeMessage::FAILED_HEADING: return "portun-tree: failed, source copied unchanged:\n";
    case TreeMessage::KEPT_HEADING: return "portun-tree: outputs kept, not overwritten (--force overwrites them):\n";
    case TreeMessage::CHANGED_HEADING:
      return "portun-tree: changed during the run, nothing kept (the next run does them again):\n";
    case TreeMessage::CHANGED_FILE: return "  %s\n";
    case TreeMessage::NOT_DONE_HEADING: return "portun-tree: not done, left as they were:\n";
    case TreeMessage::NOT_DONE_TOO_LONG: return "  %s (its path, or its output's or log's, is over %u characters)\n";
    case TreeMessage::NOT_DONE_UNREADABLE: return "  %s (cannot read its source: %s)\n";
    case TreeMessage::NOT_DONE_FOLDER: return "  %s (cannot make the folder %s)\n";
    case TreeMessage::NOT_DONE_UNFINISHED: return "  %s (its job did not finish)\n";
    case TreeMessage::SUMMARY: return "portun-tree: %u converted, %u failed, %u copied, %u linked\n";
    case TreeMessage::SUMMARY_NOT_DONE: return "portun-tree: %u not done\n";
    case TreeMessage::SUMMARY_CHANGED: return "portun-tree: %u changed during the run\n";
    case TreeMessage::BAD_JOB: return "portun-tree: job: %s\n";
  }
  return "portun-tree: ?\n";
}

}  // namespace

void tree_message(std::FILE* stream, TreeMessage id, ...) {
  va_list args;
  va_start(args, id);
  std::string text;
  for (const char* c = format_of(id); *c != '\0'; ++c) {
    if (*c != '%' || c[1] == '\0') {
      text += *c;
      continue;
    }
    switch (*++c) {
      case 's': text += printable_name(va_arg(args, const char*)); break;
      case 'u': text += std::to_string(va_arg(args, unsigned)); break;
      case 'd': text += std::to_string(va_arg(args, int)); break;
      default: text += *c;
    }
  }
  va_end(args);
  std::fwrite(text.data(), 1, text.size(), stream);
}

const char* tree_message_text(TreeMessage id) { return format_of(id); }
