/* One file-scope declaration and no statement to run. */
int x;
