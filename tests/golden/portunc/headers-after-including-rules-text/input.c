/*
 * The same close call stands once before the socket header is included and once after it.
 */
#include <stdio.h>

static void drop_file(int fd) { close(fd); }

#include <sys/socket.h>

static void drop_socket(int s) { close(s); }
