/* The source holds a single declaration and calls no function. */
int x;
