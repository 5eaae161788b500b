int a;
int b; /* last */