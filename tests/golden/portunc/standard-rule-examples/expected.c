/*
 * Collects separate statements, with the Unix form under #ifndef WIN32 and its counterpart under
 * #else. They are fragments rather than a program that runs from top to bottom. Lines that stand
 * outside a guard read the same on both platforms.
 */
#ifndef WIN32
p = getcwd(buf, n);
#else
p = _getcwd(buf, n);
#endif
#ifndef WIN32
pid_t pid;
#else
int pid;
#endif
#ifndef WIN32
x = stat;
#else
x = _stat;
#endif
#ifndef WIN32
stat(path, &st);
#else
_stat(path, &st);
#endif
#ifndef WIN32
p = malloc /* size */
    (n);
#else
/* The size moves to second place because VirtualAlloc takes an address first. */
p = VirtualAlloc /* size */
    (NULL,n,MEM_RESERVE|MEM_COMMIT,PAGE_READWRITE);
#endif
/* Without a call there is no argument list to change, so the name stays. */
p = malloc;
#ifndef WIN32
abort();
#else
ExitProcess(3);
#endif
#ifndef WIN32
mkdir( );
#else
_mkdir( );
#endif
#ifndef WIN32
realpath(a, (b, c));
#else
/* The target buffer comes first in _fullpath, so the arguments swap; the parenthesised (b, c)
   counts as one despite its comma. */
_fullpath( (b, c),a,_MAX_PATH);
#endif
#ifndef WIN32
realpath(',', p);
#else
/* The comma inside the character literal does not separate arguments. */
_fullpath( p,',',_MAX_PATH);
#endif
#ifndef WIN32
realpath("a,b", p);
#else
_fullpath( p,"a,b",_MAX_PATH);
#endif
#ifndef WIN32
free(malloc(8));
#else
(VirtualFree(VirtualAlloc(NULL,8,MEM_RESERVE|MEM_COMMIT,PAGE_READWRITE), 0, MEM_DECOMMIT), VirtualFree(VirtualAlloc(NULL,8,MEM_RESERVE|MEM_COMMIT,PAGE_READWRITE), 0, MEM_RELEASE));
#endif
#ifndef WIN32
exit(fork());
#else
exit(fork());
/* @@@ PORTUN: Should be modified. @@@ */
#endif
#ifndef WIN32
#include <unistd.h>
#else
#include <unistd.h>
/* @@@ PORTUN: Should be modified. @@@ */
#endif
#ifndef WIN32
#include "alloca.h"
#else
#include "malloc.h"
#endif
#ifndef WIN32
#include <sys/uio.h>
#else
#include <io.h>
#endif
#ifndef WIN32
#include <sys/socket.h>
#endif
#include <stdlib.h>
#ifndef WIN32
x = max(a, b);
#else
x = __max(a, b);
#endif
#ifndef WIN32
s = wcswcs(a, b);
#else
s = wcsstr(a, b);
#endif
#ifndef WIN32
mode_t m; pid_t q; ssize_t r;
#else
int m; int q; int r;
#endif
#ifndef WIN32
char path[PATH_MAX];
#else
char path[_MAX_PATH];
#endif
#ifndef WIN32
if (errno == ECONNRESET || errno == ENOTCONN || errno == ETIMEDOUT) return;
#else
if (errno == WSAECONNRESET || errno == WSAENOTCONN || errno == WSAETIMEDOUT) return;
#endif
#ifndef WIN32
if (errno == ECONNREFUSED || errno == EWOULDBLOCK || errno == EINPROGRESS) return;
#else
if (errno == WSAECONNREFUSED || errno == WSAEWOULDBLOCK || errno == WSAEINPROGRESS) return;
#endif
#ifndef WIN32
f(unlink(a), unlink(b));
#else
f(_unlink(a), _unlink(b));
#endif
#ifndef WIN32
closedir(d);
#else
closedir(d);
/* @@@ PORTUN: Should be modified. @@@ */
#endif
/* C names are case-sensitive, so Close is not close. */
x = Close(fd);
