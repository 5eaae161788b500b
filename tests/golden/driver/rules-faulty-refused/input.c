/* Closes the descriptor it is given and hands back close's own result, 0 or -1. */
int f(int fd) { return close(fd); }
