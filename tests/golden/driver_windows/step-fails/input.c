/* Declares one int; no statement or directive follows it. */
int x;
