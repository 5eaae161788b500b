/*
 * Returns the index of key in an int table, adding it when absent.
 */
#include <stddef.h>
#include <search.h>
#include <sys/types.h>
#include <sys/timeb.h>

static int same(const void *a, const void *b)
{
    return *(const int *)a - *(const int *)b;
}

ssize_t find_or_add(int *table, size_t *count, int key)
{
    struct timeb now;
    int *found = lfind(&key, table, count, sizeof *table, same);
    /* The first search never changes the table; lsearch appends and raises *count. */
    if (found == NULL)
        found = lsearch(&key, table, count, sizeof *table, same);
    ftime(&now);
    return found - table;
}
