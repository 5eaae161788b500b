/*
 * Sums user_open, a case-blind comparison and the process id.
 */
#ifndef WIN32
int g(const char *a) { return user_open(a) + strcasecmp(a, "x") + getpid(); }
#else
int g(const char *a) { return user_open(a) + _strcmpi(a, "x") + _getpid(); }
#endif
