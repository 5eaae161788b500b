/*
 * Checks the compiled message table against its data file, which is parsed here independently so
 * that a mistake in the embedding can't hide on both sides. Rows are compared by position, so
 * order counts as well as content. The other tests look messages up by name and require a single
 * tag where print_tagged_message would otherwise print a whole list.
 */
#include "messages.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct DataRow {
  std::string name, tags, finding, format;
};

// messages.txt read the plain way, not the way the build embeds it.
std::vector<DataRow> read_data_file() {
  std::ifstream file(PORTUN_MESSAGE_TABLE);
  std::vector<DataRow> rows;
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos || line[first] == '#') continue;
    std::istringstream fields(line);
    DataRow row;
    // std::ws takes the blanks after the third field, so getline starts at the text's first
    // character.
    fields >> row.name >> row.tags >> row.finding >> std::ws;
    std::string text;
    std::getline(fields, text);
    // The data file writes a 64-bit value as %L; the replacement holds no %L itself, so the loop
    // ends.
    for (std::size_t at; (at = text.find("%L")) != std::string::npos;) text.replace(at, 2, "%" PRId64);
    row.format = row.name + "(%s) " + text + "\n";
    rows.push_back(row);
  }
  return rows;
}

const char* finding_word(FindingKind kind) {
  switch (kind) {
    case FindingKind::hand: return "hand";
    case FindingKind::note: return "note";
    case FindingKind::none: break;
  }
  // The data file marks a message without a finding by a dash.
  return "-";
}

TEST(MessageCatalogue, TableAgreesWithDataFile) {
  const std::vector<DataRow> rows = read_data_file();
  const auto table = message_catalogue();
  ASSERT_EQ(rows.size(), table.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(rows[i].name, table[i].name);
    EXPECT_EQ(rows[i].tags, table[i].tags);
    EXPECT_EQ(rows[i].finding, finding_word(table[i].finding));
    EXPECT_EQ(rows[i].format, table[i].format);
    EXPECT_EQ(table[i].format, std::string(message_format(table[i].id)));
  }
}

TEST(MessageCatalogue, FindsByName) {
  const MessageEntry* note = find_message("KVR5301I");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->finding, FindingKind::note);
  EXPECT_EQ(find_message("KVR5302I")->finding, FindingKind::none);
  EXPECT_EQ(find_message("KVR5501I")->finding, FindingKind::hand);
  EXPECT_EQ(find_message("KVR5999I"), nullptr);
  EXPECT_EQ(find_message(""), nullptr);
}

// print_tagged_message puts the catalogue's tag in itself.
TEST(MessageCatalogue, ToolMessagesHaveOneTag) {
  for (const MessageEntry& entry : message_catalogue()) {
    // Index 3 is the first digit after "KVR", so KVR5301I is in group 5.
    const char group = entry.name[3];
    if (group == '6' || group == '7' || group == '8') {
      EXPECT_EQ(std::strchr(entry.tags, ','), nullptr) << entry.name;
    }
  }
}

}  // namespace
