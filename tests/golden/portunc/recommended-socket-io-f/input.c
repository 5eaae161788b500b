/*
 * Reads a file once, and echoes one socket read; both close the descriptor, so callers must not
 * reuse it.
 */
#include <fcntl.h>

static int copy_config(const char *path, char *buf, unsigned size)
{
    int fd = open(path, O_RDONLY);
    int got = read(fd, buf, size);
    close(fd);
    return got;
}

#include <sys/socket.h>

static int echo_once(int s, char *buf, unsigned size)
{
    int got = read(s, buf, size);
    if (got > 0)
        write(s, buf, got);
    close(s);
    return got;
}
