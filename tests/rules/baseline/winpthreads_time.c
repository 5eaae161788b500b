/* MinGW-w64's time.h shows winpthreads' clock_gettime; Microsoft's does not. */
#include <time.h>
int main(void) { struct timespec t; return clock_gettime(0, &t); }
