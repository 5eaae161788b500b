/* The content is plain C with a single declaration and no quotes or escapes. */
int x;
