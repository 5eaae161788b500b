/* Lists separate Unix statements, from path and memory calls to error tests, that do not form one
   program. */
p = getcwd(buf, n);
pid_t pid;
x = stat;
stat(path, &st);
p = malloc /* size */
    (n);
p = malloc;
abort();
mkdir( );
/* The inner parentheses make b, c a single comma expression, so realpath gets two arguments. */
realpath(a, (b, c));
realpath(',', p);
realpath("a,b", p);
free(malloc(8));
exit(fork());
#include <unistd.h>
#include "alloca.h"
#include <sys/uio.h>
#include <sys/socket.h>
#include <stdlib.h>
x = max(a, b);
s = wcswcs(a, b);
mode_t m; pid_t q; ssize_t r;
char path[PATH_MAX];
if (errno == ECONNRESET || errno == ENOTCONN || errno == ETIMEDOUT) return;
if (errno == ECONNREFUSED || errno == EWOULDBLOCK || errno == EINPROGRESS) return;
f(unlink(a), unlink(b));
closedir(d);
x = Close(fd);
