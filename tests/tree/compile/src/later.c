/*
 * Returns later_value, a name it expects to get from later.h.
 */
#include "later.h"
int later(void) { return later_value; }
