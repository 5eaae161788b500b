int a; /*  */
int b;int c;

char *s = "x";
int d;
int e;