/* One int declaration, identical whichever platform compiles it. */
int x;
