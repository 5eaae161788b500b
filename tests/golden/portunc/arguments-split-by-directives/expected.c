#ifndef WIN32
fd = mkdir(dir,
#else
fd = mkdir(dir,
/* @@@ PORTUN: Should be modified. @@@ */
#endif
#ifdef S_IRWXU
    S_IRWXU);
#else
    0700);
#endif
#ifndef WIN32
p = realpath(
#else
p = realpath(
/* @@@ PORTUN: Should be modified. @@@ */
#endif
#if defined(LONG)
    long_name, buf
#else
    name, buf
#endif
    );
