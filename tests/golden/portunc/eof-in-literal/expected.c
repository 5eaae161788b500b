/* Two complete declarations, with no string literal after them. */
int a;
int b;
