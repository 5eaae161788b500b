/*
 * Adds close's result to a case-blind comparison with "x".
 */
#ifndef WIN32
int k(const char *a, int fd) { return close(fd) + strcasecmp(a, "x"); }
#else
int k(const char *a, int fd) { return close(fd) + _stricmp(a, "x"); }
#endif
