#include <unistd.h>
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
    sleep(1);
    return fork();
}
