/* One declaration makes up the whole source, which is valid C by itself. */
int x;
