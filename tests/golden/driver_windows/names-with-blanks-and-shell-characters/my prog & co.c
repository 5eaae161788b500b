/*
 * Closes a descriptor and hands back close's result, -1 on failure.
 */
#include <unistd.h>
int done(int fd) { return close(fd); }
