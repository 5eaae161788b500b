/* Holds the first declaration alone, with no directive after it. */
int a;
