/* A single int, with no guard around it. */
int x;
