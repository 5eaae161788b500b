/*
 * Forks a child that sleeps and exits, while the parent removes "lock".
 */
#include <unistd.h>
#include <sys/socket.h>
#include <pthread.h>

int spawn(int port)
{
    pid_t pid = fork();
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (pid == 0) {
        sleep(2);
        exit(0);
    }
    return unlink("lock");
}
