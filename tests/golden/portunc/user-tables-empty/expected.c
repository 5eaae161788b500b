/* fork and close keep their plain POSIX form, without guards. */
pid = fork();
close(fd);
