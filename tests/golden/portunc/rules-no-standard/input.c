/* Adds close's result to a case-blind comparison with "x". */
int k(const char *a, int fd) { return close(fd) + strcasecmp(a, "x"); }
