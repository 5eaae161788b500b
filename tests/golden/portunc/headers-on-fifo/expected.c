/*
 * The Winsock headers take the place of sys/socket.h, halfway down, and the WIN32 form of close
 * changes there: _close above, closesocket below. Each #ifndef around a macro keeps a definition
 * the build has already made.
 */
#include <stdio.h>
#ifndef WIN32
#include <dirent.h>
#else
/* @@@ PORTUN: Should be modified. @@@ */
#endif

#ifndef WIN32
static void drop_file(int fd) { close(fd); }
#else
static void drop_file(int fd) { _close(fd); }
#endif

#ifndef WIN32
#include <sys/socket.h>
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
#include <winsock2.h>
#include <ws2tcpip.h>
#endif

#ifndef WIN32
static void drop_socket(int s) { close(s); }
#else
static void drop_socket(int s) { closesocket(s); }
#endif

#ifndef WIN32
char *room(unsigned n) { return malloc(n); }
#else
/* No windows.h is named above; winsock2.h includes it, and that declares VirtualAlloc. */
char *room(unsigned n) { return VirtualAlloc(NULL,n,MEM_RESERVE|MEM_COMMIT,PAGE_READWRITE); }
/* @@@ PORTUN: Should be modified. @@@ */
#endif
