/*
 * Tries the C allocation calls and returns a copy of prefix; only strndup and getline are split by
 * platform.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

char *copy_line(FILE *in, const char *prefix)
{
    char *line = NULL;
    size_t size = 0;
    char *block = malloc(64);
    char *zeroed = calloc(4, 16);
    char *grown = realloc(block, 128);
    char *name = strdup(prefix);
#ifndef WIN32
    char *part = strndup(prefix, 3);
#else
    char *part = strndup(prefix, 3);
/* @@@ PORTUN: Should be modified. @@@ */
#endif
#ifndef WIN32
    if (getline(&line, &size, in) < 0)
#else
    if (getline(&line, &size, in) < 0)
/* @@@ PORTUN: Should be modified. @@@ */
#endif
        return NULL;
    free(zeroed);
    /* After a successful realloc, grown replaces block, so block is not freed as well. */
    free(grown);
    free(part);
    return name;
}
