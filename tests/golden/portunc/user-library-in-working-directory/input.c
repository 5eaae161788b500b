/* Declares one int, with no call to any library. */
int x;
