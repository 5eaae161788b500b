/* The blank line absorbs the last backslash, keeping the next directive separate. */
int a;
#ifndef WIN32
x = unlink(a); \
  y = 1;\

#else
x = _unlink(a); \
  y = 1;\

#endif
