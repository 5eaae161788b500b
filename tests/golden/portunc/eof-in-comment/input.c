int a;
int b; /* open
comment
