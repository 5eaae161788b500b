/* Defines one function that needs no header and returns zero. */
int fine(void) { return 0; }
