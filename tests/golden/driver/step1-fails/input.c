/* A lone declaration, complete without any include. */
int x;
