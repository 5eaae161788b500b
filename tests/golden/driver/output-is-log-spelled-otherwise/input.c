/* A single global int, zero at start, with no include or call beside it. */
int x;
