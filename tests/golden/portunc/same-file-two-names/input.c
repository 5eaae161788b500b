/* One int declaration, independent of any other source text. */
int x;
