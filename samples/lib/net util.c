/* Small socket helpers of the sample server. */
#include <sys/socket.h>
#include <unistd.h>
#include <stdlib.h>

int close_peer(int fd)
{
    char *buf = malloc(64);
    free(buf);
    return close(fd);
}

void pause_a_little(void)
{
    sleep(1);
}
