/* Declares one int and depends on nothing else. */
int x;
