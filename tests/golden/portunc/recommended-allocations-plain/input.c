/*
 * Allocates, grows and frees buffers, then returns a copy of prefix that the caller must free.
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
    char *part = strndup(prefix, 3);
    /* End of file also gives -1, hence NULL. */
    if (getline(&line, &size, in) < 0)
        return NULL;
    free(zeroed);
    free(grown);
    free(part);
    return name;
}
