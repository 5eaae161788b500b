/* No include at all: the headers go in a block before the first line. */
char *buffer(unsigned n)
{
    return malloc(n);
}
