/* Sums user_open, a case-blind comparison with "x" and the process id. */
int g(const char *a) { return user_open(a) + strcasecmp(a, "x") + getpid(); }
