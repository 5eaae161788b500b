/* Reads one byte from fd and closes it, then tells whether a and b match ignoring case. */
int same(const char *a, const char *b, int fd) {
    char c;
#ifndef WIN32
    read(fd, &c, 1);
#else
    _read(fd, &c, 1);
#endif
#ifndef WIN32
    close(fd);
#else
    my_close(fd);
#endif
#ifndef WIN32
    return strcasecmp(a, b) == 0 && getpid() > 0;
#else
    return _strcmpi(a, b) == 0 && getpid() > 0;
/* @@@ PORTUN: Should be modified. @@@ */
#endif
}
