/* Declares x, then stores unlink's result: 0, or -1 on failure. */
int x;
x = unlink(p);
