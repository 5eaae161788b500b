/*
 * Sorts the outcome of one recv into 1 for try again, -1 for given up and 0 for the rest.
 */
#ifndef WIN32
#include <errno.h>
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
#include <errno.h>
#endif
#ifndef WIN32
#include <sys/socket.h>
#endif

int retry_later(int s, char *buf, int len)
{
    if (recv(s, buf, len, 0) < 0) {
#ifndef WIN32
        if (errno == EWOULDBLOCK || errno == EINPROGRESS)
#else
        if (errno == EWOULDBLOCK || errno == EINPROGRESS)
/* @@@ PORTUN: Should be modified. @@@ */
#endif
            return 1;
#ifndef WIN32
        if (errno == ECONNRESET || errno == ENOENT)
#else
        if (errno == ECONNRESET || errno == ENOENT)
/* @@@ PORTUN: Should be modified. @@@ */
#endif
            return -1;
    }
    /* Reached after received data, an orderly close by the peer, or an error not listed above. */
    return 0;
}
