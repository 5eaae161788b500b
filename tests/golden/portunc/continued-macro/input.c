/* Two continued macros; do/while (0) makes SLEEP act as one statement. */
#define REMOVE(p) \
	unlink(p)
#define SLEEP(n) do { \
  sleep(n); \
} while (0)
x;
