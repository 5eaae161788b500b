/* One file-scope int with no initialiser, so it starts at zero; nothing is called or included. */
int x;
