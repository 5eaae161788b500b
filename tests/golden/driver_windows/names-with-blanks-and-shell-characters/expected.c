/* ported */
#ifndef A_B_C
#include <unistd.h>
#else
#include <unistd.h>
/* @@@ PORTUN: Should be modified. @@@ */
#endif
/* ported */
#ifndef A_B_C
int done(int fd) { return close(fd); }
#else
int done(int fd) { return _close(fd); }
#endif
