/*
 * Each macro is guarded whole, because a directive cannot interrupt continued lines.
 */
#ifndef WIN32
#define REMOVE(p) \
	unlink(p)
#else
#define REMOVE(p) \
	_unlink(p)
#endif
#ifndef WIN32
#define SLEEP(n) do { \
  sleep(n); \
} while (0)
#else
#define SLEEP(n) do { \
  Sleep((n) * 1000); \
} while (0)
#endif
x;
