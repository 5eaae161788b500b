/*
 * Compares a with "x", through a different function under WIN32.
 */
#ifndef WIN32
int h(const char *a) { return strcasecmp(a, "x"); }
#else
int h(const char *a) { return from_the_file_named_standard(a, "x"); }
#endif
