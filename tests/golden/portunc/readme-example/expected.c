/*
 * Forks a child that sleeps two seconds and exits, while the parent goes on to allocate and remove
 * the lock file.
 */
#ifndef WIN32
#include <unistd.h>
#else
#include <unistd.h>
/* @@@ PORTUN: Should be modified. @@@ */
#endif
#include <stdlib.h>

int spawn(void)
{
#ifndef WIN32
    pid_t pid = fork();
#else
    int pid = fork();
/* @@@ PORTUN: Should be modified. @@@ */
#endif
    if (pid == 0) {
#ifndef WIN32
        sleep(2);
#else
        /* Sleep counts milliseconds, so 2 seconds become 2000. */
        Sleep((2) * 1000);
#endif
        exit(0);
    }
#ifndef WIN32
    p = malloc(n);
#else
    p = VirtualAlloc(NULL,n,MEM_RESERVE|MEM_COMMIT,PAGE_READWRITE);
#endif
#ifndef WIN32
    return unlink("lock");
#else
    return _unlink("lock");
#endif
}
