#include <stdio.h>
#ifndef WIN32
#include <unistd.h>
#else
/* @@@ PORTUN: Should be modified. @@@ */
#endif
#ifndef WIN32
#include <dirent.h>
#else
/* @@@ PORTUN: Should be modified. @@@ */
#endif
#ifndef WIN32
#include <grp.h>
#endif
#ifndef WIN32
#include <getopt.h>
#else
/* @@@ PORTUN: Should be modified. @@@ */
#endif
#include "getopt.h"

int count(const char *path)
{
#ifndef WIN32
    DIR *dir = opendir(path);
#else
    DIR *dir = opendir(path);
/* @@@ PORTUN: Should be modified. @@@ */
#endif
    return dir != 0;
}
