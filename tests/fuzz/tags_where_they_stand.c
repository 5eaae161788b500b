/* Tags with a rule of the UNIX-only set, where the name lead must see the
   word before them: after a line break, a comment, a cast, sizeof, a
   skipped stretch; and the same names where they are no tags. */
struct termios saved, *now;
static int termios, sigaction = 1;
int f(void) { int x = termios + 1; struct
termios t; return x + (int)sizeof(struct termios) + sizeof t; }
void g(void *p) { struct /* between */ sigaction *a = (struct sigaction *)p; a->sa_flags = sigaction; }
union sigval v; enum { termios_e } e; int h(struct sigaction s) { return s.sa_flags; }
typedef struct msghdr message; struct r { int termios; struct iovec *iov; } r;
int k(void) { return r.termios + x.termios + termios; }
#define TAG struct
TAG termios later;
