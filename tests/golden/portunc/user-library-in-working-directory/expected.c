/* One int declaration, using no library name. */
int x;
