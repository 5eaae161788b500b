/*
 * Returns -1 when unlink fails; the include stands apart from that.
 */
#include <alloca.h>
if (unlink(path) < 0)
return -1;
