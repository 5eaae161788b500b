/* Declarations in the old style, one list of several names. */
#ifndef WIN32
extern void perror(), free(), abort ();
#else
extern void perror(), free(), abort ();
/* @@@ PORTUN: Should be modified. @@@ */
#endif
#ifndef WIN32
extern int pipe(), dup();
#else
extern int pipe(), dup();
/* @@@ PORTUN: Should be modified. @@@ */
#endif
#ifndef WIN32
char *getenv(), *malloc();
#else
char *getenv(), *malloc();
/* @@@ PORTUN: Should be modified. @@@ */
#endif
extern int f(), x, (*g)();
static int count,	/* so far */
#ifndef WIN32
	close(), mkdir();
#else
	close(), mkdir();
/* @@@ PORTUN: Should be modified. @@@ */
#endif

int
main(argc, argv)
	int argc;
	char **argv;
{
#ifndef WIN32
	int n = read(0, argv[1], 1), m;
#else
	int n = _read(0, argv[1], 1), m;
#endif
#ifndef WIN32
	char *p = getenv("HOME"), *q = strdup(p);
#else
	char *p = getenv("HOME"), *q = _strdup(p);
#endif
#ifndef WIN32
	char buf[getpid() % 8 + 1], *r = malloc(n),
#else
	char buf[_getpid() % 8 + 1], *r = VirtualAlloc(NULL,n,MEM_RESERVE|MEM_COMMIT,PAGE_READWRITE),
#endif
#ifndef WIN32
	    *s = malloc(m);
#else
	    *s = VirtualAlloc(NULL,m,MEM_RESERVE|MEM_COMMIT,PAGE_READWRITE);
#endif

#ifndef WIN32
	f(), close(n);
#else
	f(), _close(n);
#endif
#ifndef WIN32
	free(q), free(r), free(s);
#else
	(VirtualFree(q, 0, MEM_DECOMMIT), VirtualFree(q, 0, MEM_RELEASE)), (VirtualFree(r, 0, MEM_DECOMMIT), VirtualFree(r, 0, MEM_RELEASE)), (VirtualFree(s, 0, MEM_DECOMMIT), VirtualFree(s, 0, MEM_RELEASE));
#endif
	return 0;
}
