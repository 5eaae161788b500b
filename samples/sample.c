/* A small UNIX program for PORTUN to convert. */
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(void)
{
    pid_t pid = fork();
    if (pid == 0) {
        sleep(1);
        exit(0);
    }
    return 0;
}
