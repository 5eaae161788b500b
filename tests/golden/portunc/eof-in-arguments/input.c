int a;
exit(f(a,
  b);
int c;
