/*
 * Includes config.h ahead of the system headers, so that its macros can affect them.
 */
#ifdef HAVE_CONFIG_H
#include <config.h>
#endif
#include <stdio.h>
#include <stdlib.h>

int go_home(const char *home)
{
    char *copy = malloc(64);
    return chdir(home) + (copy == 0);
}
