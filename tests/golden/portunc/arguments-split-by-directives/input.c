fd = mkdir(dir,
#ifdef S_IRWXU
    S_IRWXU);
#else
    0700);
#endif
p = realpath(
#if defined(LONG)
    long_name, buf
#else
    name, buf
#endif
    );
