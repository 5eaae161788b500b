/*
 * Reads a file once into a buffer, and echoes one read from a socket. File calls get underscore
 * names under WIN32, while the socket calls keep the same text in both branches.
 */
#ifndef WIN32
#include <fcntl.h>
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
#include <io.h>
#include <ws2tcpip.h>
#include <fcntl.h>
#endif

static int copy_config(const char *path, char *buf, unsigned size)
{
#ifndef WIN32
    int fd = open(path, O_RDONLY);
#else
    int fd = _open(path, O_RDONLY);
#endif
#ifndef WIN32
    int got = read(fd, buf, size);
#else
    int got = _read(fd, buf, size);
#endif
#ifndef WIN32
    close(fd);
#else
    _close(fd);
#endif
    /* The count may be below size, and the buffer gets no terminator. */
    return got;
}

#ifndef WIN32
#include <sys/socket.h>
#endif

static int echo_once(int s, char *buf, unsigned size)
{
#ifndef WIN32
    int got = read(s, buf, size);
#else
    int got = read(s, buf, size);
/* @@@ PORTUN: Should be modified. @@@ */
#endif
    /* Zero means the peer closed and a negative value an error; neither is echoed. */
    if (got > 0)
#ifndef WIN32
        write(s, buf, got);
#else
        write(s, buf, got);
/* @@@ PORTUN: Should be modified. @@@ */
#endif
#ifndef WIN32
    close(s);
#else
    close(s);
/* @@@ PORTUN: Should be modified. @@@ */
#endif
    return got;
}
