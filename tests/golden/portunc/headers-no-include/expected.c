#ifndef WIN32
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
#endif
/* No include at all: the headers go in a block before the first line. */
char *buffer(unsigned n)
{
#ifndef WIN32
    return malloc(n);
#else
    return VirtualAlloc(NULL,n,MEM_RESERVE|MEM_COMMIT,PAGE_READWRITE);
#endif
}
