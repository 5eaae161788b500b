/*
 * One wrapper in two forms: with WIN32 defined it goes through my_close, otherwise through close,
 * and either result is returned unchanged.
 */
#ifndef WIN32
int f(int fd) { return close(fd); }
#else
int f(int fd) { return my_close(fd); }
#endif
