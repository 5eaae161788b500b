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
#ifndef WIN32
p = malloc(n);
#else
p = VirtualAlloc(NULL,n,MEM_RESERVE|MEM_COMMIT,PAGE_READWRITE);
#endif
#ifndef WIN32
free(p);
#else
(VirtualFree(p, 0, MEM_DECOMMIT), VirtualFree(p, 0, MEM_RELEASE));
#endif
x = close;
