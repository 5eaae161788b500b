/* One call of every direct equivalent of the UNIX-only set: converted with
   the set, the Win32 text must compile on the Win32 baseline. */
#include <string.h>
#include <strings.h>
#include <wchar.h>
#include <time.h>
#include <math.h>
#include <fcntl.h>
#include <sys/stat.h>
#ifdef WIN32
/* Where Win32 declares _commit. */
#include <io.h>
#endif

int equivalents(char *a, const char *b, wchar_t *w, const wchar_t *v, struct tm *t, int fd)
{
    int r = strcasecmp(a, b);
    r += strncasecmp(a, b, 3);
    r += wcscasecmp(w, v);
    r += wcsncasecmp(w, v, 3);
    r += bcmp(a, b, 2);
    r += index(a, 'x') != NULL;
    r += rindex(a, 'x') != NULL;
    r += fsync(fd);
    r += timegm(t) > 0;
    bzero(a, 4);
    bcopy(b, a, 4);
    return r;
}
