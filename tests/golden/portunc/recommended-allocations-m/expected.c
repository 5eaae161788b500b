/*
 * Walks one buffer through each allocation call and returns a heap copy of prefix, or NULL when no
 * line can be read. Each call has a Unix and a WIN32 branch.
 */
#ifndef WIN32
#include <stdio.h>
#else
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef NOGDI
#define NOGDI
#endif
#include <windows.h>
#include <stdio.h>
#endif
#include <stdlib.h>
#include <string.h>

char *copy_line(FILE *in, const char *prefix)
{
    /* A NULL pointer with size 0 makes getline allocate the buffer itself. */
    char *line = NULL;
    size_t size = 0;
#ifndef WIN32
    char *block = malloc(64);
#else
    /* The NULL address lets the system choose the place; reserving and committing together makes
       the pages usable at once. */
    char *block = VirtualAlloc(NULL,64,MEM_RESERVE|MEM_COMMIT,PAGE_READWRITE);
#endif
#ifndef WIN32
    char *zeroed = calloc(4, 16);
#else
    char *zeroed = calloc(4, 16);
/* @@@ PORTUN: Should be modified. @@@ */
#endif
#ifndef WIN32
    char *grown = realloc(block, 128);
#else
    char *grown = realloc(block, 128);
/* @@@ PORTUN: Should be modified. @@@ */
#endif
#ifndef WIN32
    char *name = strdup(prefix);
#else
    char *name = strdup(prefix);
/* @@@ PORTUN: Should be modified. @@@ */
#endif
#ifndef WIN32
    /* Copies at most 3 characters and adds the terminator, so "abcdef" gives "abc". */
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
#ifndef WIN32
    free(zeroed);
#else
    (VirtualFree(zeroed, 0, MEM_DECOMMIT), VirtualFree(zeroed, 0, MEM_RELEASE));
#endif
#ifndef WIN32
    free(grown);
#else
    (VirtualFree(grown, 0, MEM_DECOMMIT), VirtualFree(grown, 0, MEM_RELEASE));
#endif
#ifndef WIN32
    free(part);
#else
    (VirtualFree(part, 0, MEM_DECOMMIT), VirtualFree(part, 0, MEM_RELEASE));
#endif
    /* The caller owns this copy. */
    return name;
}
