// The generated table of deleted headers and their names.
#include "deleted_header_names.h"

namespace {

struct DeletedHeader {
  const char* header;
  const char* names;
};

constexpr DeletedHeader DELETED_HEADERS[] = {
#include "deleted_header_names.inc"
};

}  // namespace

std::string_view deleted_header_names(std::string_view header) {
  for (const DeletedHeader& row : DELETED_HEADERS)
    if (header == row.header) return row.names;
  return {};
}
