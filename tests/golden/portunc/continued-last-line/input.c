/* An unlink statement continued by backslashes, the last on the final line. */
int a;
x = unlink(a); \
  y = 1;\
