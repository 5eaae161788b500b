/* One complete declaration, with no comment after it. */
int a;
