/*
 * Includes unistd.h but uses nothing from it, so only the include matters.
 */
#include <unistd.h>
int main(void) { return 0; }
