/*
 * Updates a file's times when mode is "now" in either letter case and the path exists, returning
 * -1 otherwise. Both branches keep the same argument order.
 */
#ifndef WIN32
#include <unistd.h>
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
/* @@@ PORTUN: Should be modified. @@@ */
#endif
#ifndef WIN32
#include <strings.h>
#else
#include <string.h>
#endif
#ifndef WIN32
#include <utime.h>
#else
#include <sys/utime.h>
#endif
#ifndef WIN32
#include <sys/time.h>
#else
/* @@@ PORTUN: Should be modified. @@@ */
#endif

int touch_if(const char *path, const char *mode, struct timeval *when)
{
#ifndef WIN32
    if (strcasecmp(mode, "now") != 0 || access(path, 0) != 0)
#else
    if (_stricmp(mode, "now") != 0 || _access(path, 0) != 0)
#endif
        return -1;
    (void)when;
#ifndef WIN32
    return utime(path, NULL);
#else
    /* A NULL time pointer sets access and modification times to the current time. */
    return _utime(path, NULL);
#endif
}
