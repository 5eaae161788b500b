/*
 * Allocates 16 bytes, prints the process id and returns 1 if the allocation worked, 0 if not;
 * process.h declares _getpid for the WIN32 branch.
 */
#ifndef WIN32
#include <windows.h>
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
#include <process.h>
#include <windows.h>
#endif
#include <stdio.h>

int report(void)
{
#ifndef WIN32
    char *p = malloc(16);
#else
    char *p = VirtualAlloc(NULL,16,MEM_RESERVE|MEM_COMMIT,PAGE_READWRITE);
#endif
#ifndef WIN32
    printf("%d\n", getpid());
#else
    printf("%d\n", _getpid());
#endif
    return p != 0;
}
