/* Only the declaration of a, with no free call. */
int a;
