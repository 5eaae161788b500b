/*
 * Forks a short-lived child; the parent allocates, then removes "lock".
 */
#include <unistd.h>
#include <stdlib.h>

int spawn(void)
{
    pid_t pid = fork();
    if (pid == 0) {
        sleep(2);
        exit(0);
    }
    p = malloc(n);
    return unlink("lock");
}
