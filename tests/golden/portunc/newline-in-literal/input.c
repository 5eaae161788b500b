int a;
#error don't do this
int b;
