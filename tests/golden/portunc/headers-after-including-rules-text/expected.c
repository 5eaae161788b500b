/*
 * Two close wrappers whose WIN32 forms differ by place: _close before the socket header's spot,
 * closesocket after it. The Winsock headers already come in at the first include.
 */
#ifndef WIN32
#include <stdio.h>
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
#include <stdio.h>
#endif

#ifndef WIN32
static void drop_file(int fd) { close(fd); }
#else
static void drop_file(int fd) { _close(fd); }
#endif

#ifndef WIN32
#include <sys/socket.h>
#endif

#ifndef WIN32
static void drop_socket(int s) { close(s); }
#else
/* A Winsock SOCKET is no C runtime descriptor, so it takes closesocket and not _close. */
static void drop_socket(int s) { closesocket(s); }
#endif
