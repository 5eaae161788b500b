/*
 * Sleeps one second, then returns what pipe gives for a local array.
 */
#include <unistd.h>

int connect_twice(void)
{
    int fd[2];
    sleep(1);
    return pipe(fd);
}
