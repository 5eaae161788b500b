/* The program's own definitions that share a name with the C library. */
#include <unistd.h>
#include "lib/sys_stat.h"

#define MIN(a, b) ((a) < (b) ? (a) : (b))
typedef int pid_t;
struct passwd { int uid; };
enum state { RUNNING, STOPPED };

/* Its own pipe(), defined with a body: left alone everywhere. */
int pipe(int fd[2])
{
    fd[0] = fd[1] = -1;
    return 0;
}

/* A static function: its own in this file only. */
static unsigned sleep(unsigned seconds)
{
    return seconds;
}

#if 0
int fork(void) { return -1; }
#endif

#ifdef HAVE_OWN_ALARM
unsigned alarm(unsigned seconds) { return seconds; }
#endif

int serve(void)
{
    int fd[2];
    pid_t child = fork();
    sleep(MIN(1, 2));
    alarm(5);
    return pipe(fd) + child;
}
