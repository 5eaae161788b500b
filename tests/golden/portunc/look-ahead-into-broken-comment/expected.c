/* One declaration, ending before any bare name or comment. */
int a;
