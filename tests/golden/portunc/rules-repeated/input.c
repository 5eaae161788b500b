/* Consumes one byte, closes fd, then compares a and b ignoring case. */
int same(const char *a, const char *b, int fd) {
    char c;
    read(fd, &c, 1);
    close(fd);
    return strcasecmp(a, b) == 0 && getpid() > 0;
}
