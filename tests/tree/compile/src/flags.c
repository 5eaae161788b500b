/*
 * Needs inc.h on the include path and FROM_DATABASE defined as 1.
 */
#include <inc.h>
#if FROM_DATABASE != 1
#error "the database's define is missing"
#endif
int flags(void) { return from_inc; }
