#include <aio.h>
