/* One int declaration, with neither calls nor literals. */
int x;
