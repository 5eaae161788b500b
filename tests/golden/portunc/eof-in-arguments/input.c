int a;
mkdir(f(a,
  b);
int c;
