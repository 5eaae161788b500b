/* A declaration, then a free call with an empty argument list. */
int a;
free();
