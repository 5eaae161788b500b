#include <stdio.h>
#include <unistd.h>
#include <dirent.h>
#include <grp.h>

int count(const char *path)
{
    DIR *dir = opendir(path);
    return dir != 0;
}
