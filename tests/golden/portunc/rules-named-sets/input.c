/* Returns 0 when a is "x" or "X", nonzero otherwise. */
int h(const char *a) { return strcasecmp(a, "x"); }
