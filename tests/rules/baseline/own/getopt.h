/* A program's own header of a hidden name. */
int own_getopt(void);
