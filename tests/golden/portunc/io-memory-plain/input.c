/* Walks a descriptor and a heap block through their lifetimes, then names close without calling
   it. */
fd = open(name, O_RDONLY);
n = read(fd, buf, len);
n = write(fd, buf, len);
close(fd);
p = malloc(n);
free(p);
x = close;
