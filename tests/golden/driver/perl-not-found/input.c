/* A single declaration that depends on no other file. */
int x;
