// Every message portun-tree prints, in one place. Each is one line on
// standard error (the summary's lines on standard output): a numbered
// message of the catalogue with tag "tree", or a line of a list under such
// a message. Every text put in is a name or holds one, so each is shown
// through printable_name.
#pragma once

#include <cstdio>

enum class TreeMessage {
  BAD_ARGUMENT,       // %s: what is wrong
  NOT_REGULAR_FILE,   // %s option, %s name
  SOURCE_MISSING,     // %s SRCDIR
  SOURCE_NOT_FOLDER,  // %s SRCDIR
  OUTPUT_IS_FILE,     // %s OUTDIR
  SAME_FOLDER,        // %s
  OUTPUT_IN_SOURCE,   // %s OUTDIR, %s SRCDIR
  SOURCE_IN_OUTPUT,   // %s SRCDIR, %s OUTDIR
  PRIVATE_IN_SOURCE,  // %s the private folder's name
  NAME_NOT_WRITABLE,  // %s relative path
  RESERVED_NAME,      // %s relative path
  PATH_TOO_LONG,      // %s path, %u limit
  CASE_CLASH,         // %s, %s relative paths
  SPECIAL_FILE,       // %s relative path
  NO_NINJA,           // %s the hint
  CANNOT_WRITE,       // %s path
  CANNOT_READ,        // %s path
  DAMAGED_RECORD,     // %s the record, %s the private folder
  UNSAFE_FOLDER,      // %s the folder checked; the reason lines follow
  NINJA_FAILED,       // %d status
  LINK_COPIED,        // %s relative path
  LINK_NOT_MADE,      // %s relative path, %s target
  KEPT_EDITED,        // %s relative path
  KEPT_UNOWNED,       // %s relative path
  KEPT_REMOVED,       // %s relative path
  FAILED_FILE,        // %s relative path, %s step, %d status, %s first error line
  FAILED_HEADING,
  KEPT_HEADING,
  CHANGED_HEADING,
  CHANGED_FILE,       // %s relative path
  NOT_DONE_HEADING,
  NOT_DONE_TOO_LONG,    // %s relative path, %u the system's limit
  NOT_DONE_UNREADABLE,  // %s relative path, %s the system's reason
  NOT_DONE_FOLDER,      // %s relative path, %s the folder that cannot be made
  NOT_DONE_UNFINISHED,  // %s relative path
  SUMMARY,            // %u converted, %u failed, %u copied, %u links
  SUMMARY_NOT_DONE,   // %u files not done
  SUMMARY_CHANGED,    // %u files changed during the run
  BAD_JOB,            // %s what is wrong
  NO_COMPILER,        // %s the program, %s the hint
  SUMMARY_COMPILE,    // %u compile, %u with errors, %u unmarked errors, %u stopped by a header
  NO_CTAGS,           // %s the hint
  CTAGS_FAILED,       // %d status
};

// Writes the message, formatted, to `stream` with the program's prefix. The
// formats take %s (a text, shown escaped), %u and %d.
void tree_message(std::FILE* stream, TreeMessage id, ...);
// The message's text as it stands, for one kept in a record (a numbered
// message's format still has "%s" for its tag).
const char* tree_message_text(TreeMessage id);
