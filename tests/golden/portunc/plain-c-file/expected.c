/* A C file without anything to convert.
 * Comments over lines, ** runs of asterisks **/
#include <stdio.h>
#  include "local.h"   // a local header
#include HEADER_NAME

#define SQUARE(x) \
	((x) * (x))
#if defined(A) && \
    B
static const char *text = "a \"quoted\" word, a \\ and a \
continued literal";
#endif

int main(int argc, char **argv)
{
    char c = '\'';  /* 'quote' */ int d = 0x1F / 2;
    // a line comment
    printf("%s %c %d\n", text, c, SQUARE(d));
    return argc > 1 ? 0 : 1;
}
