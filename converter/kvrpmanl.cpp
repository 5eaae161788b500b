// Call and include recognition.
#include "kvrpmanl.h"

// No rules are consulted yet: every statement passes unchanged.
void convert_identifier(ScanContext&) {}

void convert_include(ScanContext&) {}
