/* One int declaration, using only a built-in type. */
int x;
