/*
 * Wraps close and malloc in small helpers, with includes between them.
 */
#include <stdio.h>
#include <dirent.h>

static void drop_file(int fd) { close(fd); }

#include <sys/socket.h>

static void drop_socket(int s) { close(s); }

char *room(unsigned n) { return malloc(n); }
