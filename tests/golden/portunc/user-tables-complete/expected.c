/* Both POSIX calls stand unguarded, with no WIN32 branch. */
pid = fork();
close(fd);
