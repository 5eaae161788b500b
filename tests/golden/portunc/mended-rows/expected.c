/*
 * Creates a pipe, prints its two descriptors with the larger first, then ends by exit or abort.
 */
#include <stdio.h>
#include <ctype.h>
int main(int argc, char **argv)
{
    int fd[2];
#ifndef WIN32
    if (pipe(fd) != 0)
#else
    if (_pipe(fd,4096,_O_BINARY) != 0)
#endif
        exit(1);
#ifndef WIN32
    printf("%d %d\n", max(fd[0], fd[1]), min(fd[0], fd[1]));
#else
    printf("%d %d\n", __max(fd[0], fd[1]), __min(fd[0], fd[1]));
#endif
#ifndef WIN32
    if (isascii(argc) && toascii(**argv))
#else
    if (__isascii(argc) && __toascii(**argv))
#endif
        exit(0);
#ifndef WIN32
    abort();
#else
    /* Code 3 matches what abort gives in Microsoft's runtime. */
    ExitProcess(3);
#endif
}
