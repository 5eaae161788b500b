/* Holds one call in two spellings, and WIN32 decides at compile time which of them is kept; the
   declaration before them is common to both. */
int x;
#ifndef WIN32
x = unlink(p);
#else
/* The Windows C runtime spells this POSIX call with a leading underscore; the argument and the
   assignment stay the same. */
x = _unlink(p);
#endif
