/*
 * Allocates up to 64 bytes; null or n below 3 gives ERROR.
 */
#include <stdio.h>

#define smaller(a, b) ((a) < (b) ? (a) : (b))
enum status { OK, ERROR };

static int min = 3;

enum status fill(unsigned n)
{
    char *p = malloc(smaller(n, 64));
    return p == 0 || n < min ? ERROR : OK;
}
