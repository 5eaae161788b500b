/* ported */
#ifndef A B "C"
#include <unistd.h>
#else
#include <unistd.h>
/* @@@ PORTUN: Should be modified. @@@ */
#endif
/* ported */
#ifndef A B "C"
int done(int fd) { return close(fd); }
#else
int done(int fd) { return _close(fd); }
#endif
