/* One int declaration makes up the whole source text. */
int x;
