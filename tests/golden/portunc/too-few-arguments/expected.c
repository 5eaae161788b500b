/* Only the declaration of a, with no exit call. */
int a;
