/* Stores fork's result, then closes fd in parent and child alike. */
pid = fork();
close(fd);
