/*
 * Returns 1 if the directory opens and 0 if not; getopt.h is included in both angle and quoted
 * form.
 */
#include <stdio.h>
#include <unistd.h>
#include <dirent.h>
#include <grp.h>
#include <getopt.h>
#include "getopt.h"

int count(const char *path)
{
    DIR *dir = opendir(path);
    return dir != 0;
}
