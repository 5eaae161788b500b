/* A one-line source that needs no header to compile. */
int x;
