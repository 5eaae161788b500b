/* Names that have rules, where a rule applies and where it cannot. */
#include <sys/stat.h>
struct stat st;
int err, error, index[4], pipe_fds[2];
pid_t child;
int (*opener)(const char *, int) = open;
static int link;
int main(int argc, char **argv)
{
    if (stat(argv[1], &st) < 0) return err;
    err = fcntl /* a comment before the parenthesis */ (0, 1);
    error = pipe
        (pipe_fds);
    child = (pid_t) index[1];
    index[2] = sizeof (pid_t);
    opener = close;
    link = getcwd ? 1 : 0;
    free (argv); sleep
    (3);
    st.st_mode = umask(022); p->getcwd = getcwd;
    return write(1, "x", 1) + read
/* and the call after a comment line */
    (0, 0, 0);
}
