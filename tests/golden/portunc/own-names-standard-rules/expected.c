#ifndef WIN32
#include <unistd.h>
#else
#include <unistd.h>
/* @@@ PORTUN: Should be modified. @@@ */
#endif
#include "log.h"

/* The program's own pipe and error share libc names; fork is libc's. */
#ifndef WIN32
int pipe(int fd[2])
#else
int pipe(int fd[2])
/* @@@ PORTUN: Should be modified. @@@ */
#endif
{
    return make_pair(fd);
}

int start(void)
{
    int fd[2];
#ifndef WIN32
    if (pipe(fd) < 0)
#else
    if (_pipe(fd,4096,_O_BINARY) < 0)
#endif
        error(1, "pipe: %d",
#ifndef WIN32
              pipe
              (fd));
#else
              _pipe
              (fd,4096,_O_BINARY));
#endif
#ifndef WIN32
    sleep(1);
#else
    Sleep((1) * 1000);
#endif
#ifndef WIN32
    return fork();
#else
    return fork();
/* @@@ PORTUN: Should be modified. @@@ */
#endif
}
