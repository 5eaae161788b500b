/*
 * Includes a getopt.h that has to declare own_getopt, which main calls.
 */
#include <getopt.h>
int main(void) { return own_getopt(); }
