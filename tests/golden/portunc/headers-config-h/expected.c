/*
 * The added Windows headers follow config.h, so macros set there already hold when windows.h is
 * read. They serve the two WIN32 calls: direct.h declares _chdir, windows.h VirtualAlloc.
 */
#ifdef HAVE_CONFIG_H
#include <config.h>
#endif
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
#include <direct.h>
#include <stdio.h>
#endif
#include <stdlib.h>

int go_home(const char *home)
{
#ifndef WIN32
    char *copy = malloc(64);
#else
    /* VirtualAlloc also returns null on failure, so the test of copy against 0 below works in both
       branches. */
    char *copy = VirtualAlloc(NULL,64,MEM_RESERVE|MEM_COMMIT,PAGE_READWRITE);
#endif
#ifndef WIN32
    return chdir(home) + (copy == 0);
#else
    return _chdir(home) + (copy == 0);
#endif
}
