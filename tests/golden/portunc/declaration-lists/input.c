/* Declarations in the old style, one list of several names. */
extern void perror(), free(), abort ();
extern int pipe(), dup();
char *getenv(), *malloc();
extern int f(), x, (*g)();
static int count,	/* so far */
	close(), mkdir();

int
main(argc, argv)
	int argc;
	char **argv;
{
	int n = read(0, argv[1], 1), m;
	char *p = getenv("HOME"), *q = strdup(p);
	char buf[getpid() % 8 + 1], *r = malloc(n),
	    *s = malloc(m);

	f(), close(n);
	free(q), free(r), free(s);
	return 0;
}
