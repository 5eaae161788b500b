/* Old POSIX names and Microsoft forms, as the Microsoft headers declare them. */
#include <io.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <signal.h>

int main(void)
{
    int ends[2];
    int fd = open("x", O_RDONLY);
    char *copy = strdup("x");
    if (_pipe(ends, 4096, _O_BINARY) != 0 || read(fd, copy, 1) < 0)
        return 1;
    return close(fd);
}
