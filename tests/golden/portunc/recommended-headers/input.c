/*
 * Sets a file's times to now if mode says "now" and path exists.
 */
#include <unistd.h>
#include <strings.h>
#include <utime.h>
#include <sys/time.h>

int touch_if(const char *path, const char *mode, struct timeval *when)
{
    if (strcasecmp(mode, "now") != 0 || access(path, 0) != 0)
        return -1;
    (void)when;
    return utime(path, NULL);
}
