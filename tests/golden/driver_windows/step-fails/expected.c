/* A single int declaration that reads the same on both platforms. */
int x;
