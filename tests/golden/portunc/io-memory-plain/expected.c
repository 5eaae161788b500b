#ifndef WIN32
fd = open(name, O_RDONLY);
#else
fd = open(name, O_RDONLY);
/* @@@ PORTUN: Should be modified. @@@ */
#endif
#ifndef WIN32
n = read(fd, buf, len);
#else
n = read(fd, buf, len);
/* @@@ PORTUN: Should be modified. @@@ */
#endif
#ifndef WIN32
n = write(fd, buf, len);
#else
n = write(fd, buf, len);
/* @@@ PORTUN: Should be modified. @@@ */
#endif
#ifndef WIN32
close(fd);
#else
close(fd);
/* @@@ PORTUN: Should be modified. @@@ */
#endif
p = malloc(n);
free(p);
x = close;
