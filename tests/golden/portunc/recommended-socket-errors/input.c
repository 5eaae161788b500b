/*
 * Classifies one recv: 1 means retry, -1 a listed failure, 0 the rest.
 */
#include <errno.h>
#include <sys/socket.h>

int retry_later(int s, char *buf, int len)
{
    if (recv(s, buf, len, 0) < 0) {
        if (errno == EWOULDBLOCK || errno == EINPROGRESS)
            return 1;
        if (errno == ECONNRESET || errno == ENOENT)
            return -1;
    }
    return 0;
}
