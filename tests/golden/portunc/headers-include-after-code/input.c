/* Calls getpid before the file's only include and malloc after it. */
static int started;

int pid_now(void) { return getpid(); }

#include <stdio.h>

char *room(unsigned n) { return malloc(n); }
