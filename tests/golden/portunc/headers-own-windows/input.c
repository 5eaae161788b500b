/*
 * Allocates 16 bytes, prints the process id, returns allocation success.
 */
#include <windows.h>
#include <stdio.h>

int report(void)
{
    char *p = malloc(16);
    printf("%d\n", getpid());
    return p != 0;
}
