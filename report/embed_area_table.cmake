# Writes the area table's text into a C++ source file as one string.
file(READ "${INPUT}" text)
string(REPLACE "\r" "" text "${text}")
file(WRITE "${OUTPUT}.new" "// Generated from api_areas.txt; edit that file.\n#include \"api_areas.h\"\n\nnamespace report {\n\nstd::string_view area_table_text() {\n  return R\"AREAS(${text})AREAS\";\n}\n\n}  // namespace report\n")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
