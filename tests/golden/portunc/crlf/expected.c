#include <stdio.h>
/* c
 */
int main(void) {
  return 0; \
}
