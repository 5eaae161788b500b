/* Declares p with the POSIX process id type. */
pid_t p;
