/* Declares a single global int and calls nothing. */
int x;
