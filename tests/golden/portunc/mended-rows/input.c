/*
 * Creates a pipe, exiting with 1 on failure, then prints both descriptors, larger first.
 */
#include <stdio.h>
#include <ctype.h>
int main(int argc, char **argv)
{
    int fd[2];
    if (pipe(fd) != 0)
        exit(1);
    printf("%d %d\n", max(fd[0], fd[1]), min(fd[0], fd[1]));
    if (isascii(argc) && toascii(**argv))
        exit(0);
    abort();
}
