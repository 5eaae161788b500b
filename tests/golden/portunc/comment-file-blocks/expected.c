/* PORTUN: converted */
/* check me */
#ifndef WIN32
#include <alloca.h>
#else
#include <malloc.h>
#endif
/* PORTUN: converted */
/* check me */
#ifndef WIN32
if (unlink(path) < 0)
#else
if (_unlink(path) < 0)
#endif
return -1;
/* PORTUN: converted */
/* check me */
#ifndef WIN32
pid = fork();
#else
pid = fork();
/* @@@ PORTUN: Should be modified. @@@ */
#endif
/* PORTUN: converted */
/* check me */
#ifndef WIN32
#include <aio.h>
#endif
