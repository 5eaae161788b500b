#include <stdio.h>
/* a comment that never ends
int main(void) { return 0; }
