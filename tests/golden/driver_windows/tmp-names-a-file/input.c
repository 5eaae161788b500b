/* One global int, which C sets to zero without an initializer. */
int x;
