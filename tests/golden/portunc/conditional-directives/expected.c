/*
 * Defines a path limit only when PATH_MAX is absent; conditional lines stay unguarded.
 */
#ifndef PATH_MAX
#ifndef WIN32
#define PATH_MAX 1024
#else
#define _MAX_PATH 1024
#endif
#endif
#if defined(unlink) || \
    PATH_MAX > 1
# elif pid_t
#else
#endif /* pid_t */
#ifndef WIN32
#  define X pid_t
#else
#  define X int
#endif
