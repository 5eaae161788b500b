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
#include <io.h>
#include <fcntl.h>
#include <windows.h>
/* @@@ PORTUN: Should be modified. @@@ */
#endif
#include "log.h"

/* The program's own pipe and error share libc names; fork is libc's. */
int pipe(int fd[2])
{
    return make_pair(fd);
}

int start(void)
{
    int fd[2];
    if (pipe(fd) < 0)
        error(1, "pipe: %d",
              pipe
              (fd));
#ifndef WIN32
    sleep(1);
#else
    Sleep((1) * 1000);
#endif
    /* Inside a converted call's arguments, on a line of their own. */
#ifndef WIN32
    p = malloc(n +
               pipe(fd));
#else
    p = VirtualAlloc(NULL,n +
               pipe(fd),MEM_RESERVE|MEM_COMMIT,PAGE_READWRITE);
#endif
#ifndef WIN32
    return fork();
#else
    return fork();
/* @@@ PORTUN: Should be modified. @@@ */
#endif
}
