int a;
int b;
char *s = "abc\