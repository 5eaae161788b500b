#ifndef WIN32
pid = fork();
#else
pid = fork();
/* @@@ PORTUN: Should be modified. @@@ */
#endif
