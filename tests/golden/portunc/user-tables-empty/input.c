/* Two POSIX calls; after the fork both processes reach close. */
pid = fork();
close(fd);
