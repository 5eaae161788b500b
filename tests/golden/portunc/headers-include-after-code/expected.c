/*
 * The WIN32 headers stand above all code because getpid is used before the only include. The first
 * branch is empty, so other builds gain nothing here.
 */
#ifndef WIN32
#else
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef NOGDI
#define NOGDI
#endif
#include <process.h>
#include <windows.h>
#endif
static int started;

#ifndef WIN32
int pid_now(void) { return getpid(); }
#else
int pid_now(void) { return _getpid(); }
#endif

#include <stdio.h>

#ifndef WIN32
char *room(unsigned n) { return malloc(n); }
#else
/* VirtualAlloc rounds the size up to whole pages: with 4096-byte pages, n = 100 still commits 4096
   bytes. */
char *room(unsigned n) { return VirtualAlloc(NULL,n,MEM_RESERVE|MEM_COMMIT,PAGE_READWRITE); }
#endif
