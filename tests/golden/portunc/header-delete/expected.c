#ifndef WIN32
#include <aio.h>
#endif
