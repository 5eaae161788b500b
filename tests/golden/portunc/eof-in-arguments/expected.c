/* One complete declaration, with no call after it. */
int a;
