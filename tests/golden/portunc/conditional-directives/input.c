/*
 * Gives PATH_MAX a fallback of 1024 and names pid_t in directives.
 */
#ifndef PATH_MAX
#define PATH_MAX 1024
#endif
#if defined(unlink) || \
    PATH_MAX > 1
# elif pid_t
#else
#endif /* pid_t */
#  define X pid_t
