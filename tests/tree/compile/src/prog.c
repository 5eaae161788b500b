/*
 * Adds local_value and unmarked_name to a call chosen by WIN32.
 */
#include <string.h>
#include "sub/local.h"

int spawn(void)
{
#ifndef WIN32
    int pid = unix_only_call();
#else
    int pid = marked_call();
/* @@@ PORTUN: Should be modified. @@@ */
#endif
    return pid + local_value + unmarked_name;
}
