/*
 * Allocates at most 64 bytes and reports a status, using malloc or VirtualAlloc by platform.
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

#define smaller(a, b) ((a) < (b) ? (a) : (b))
/* NOGDI keeps the Windows ERROR macro from replacing this enumerator. */
enum status { OK, ERROR };

static int min = 3;

enum status fill(unsigned n)
{
#ifndef WIN32
    char *p = malloc(smaller(n, 64));
#else
    char *p = VirtualAlloc(NULL,smaller(n, 64),MEM_RESERVE|MEM_COMMIT,PAGE_READWRITE);
#endif
    /* A size of 2 gives ERROR, 3 can give OK. */
    return p == 0 || n < min ? ERROR : OK;
}
