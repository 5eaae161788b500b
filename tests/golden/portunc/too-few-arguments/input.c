/* A declaration, then an exit call with an empty argument list. */
int a;
exit();
