/*
 * Finds key in an int table, appending it if absent, and returns its index. The return type
 * differs by platform but stays a signed pointer-sized integer.
 */
#ifndef WIN32
#include <stddef.h>
#else
#include <stdint.h>
#include <stddef.h>
#endif
#include <search.h>
#include <sys/types.h>
#include <sys/timeb.h>

static int same(const void *a, const void *b)
{
    return *(const int *)a - *(const int *)b;
}

#ifndef WIN32
ssize_t find_or_add(int *table, size_t *count, int key)
#else
intptr_t find_or_add(int *table, size_t *count, int key)
#endif
{
    struct timeb now;
#ifndef WIN32
    int *found = lfind(&key, table, count, sizeof *table, same);
#else
    int *found = lfind(&key, table, count, sizeof *table, same);
/* @@@ PORTUN: Should be modified. @@@ */
#endif
    if (found == NULL)
#ifndef WIN32
        found = lsearch(&key, table, count, sizeof *table, same);
#else
        /* Appends key and raises *count, so the table needs a spare slot: {5, 7} with key 9
           returns 2. */
        found = lsearch(&key, table, count, sizeof *table, same);
/* @@@ PORTUN: Should be modified. @@@ */
#endif
#ifndef WIN32
    ftime(&now);
#else
    ftime(&now);
/* @@@ PORTUN: Should be modified. @@@ */
#endif
    return found - table;
}
