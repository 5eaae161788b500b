/* Just a global int that starts at zero, with no function or include. */
int x;
