/*
 * Guards the header and the if; both branches share the return.
 */
#ifndef WIN32
#include <alloca.h>
#else
#include <malloc.h>
#endif
#ifndef WIN32
if (unlink(path) < 0)
#else
if (_unlink(path) < 0)
#endif
return -1;
