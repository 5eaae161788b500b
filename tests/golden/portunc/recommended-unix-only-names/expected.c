#ifndef WIN32
#include <stdio.h>
#else
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef NOGDI
#define NOGDI
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <stdio.h>
#endif
#ifndef WIN32
#include <termios.h>
#endif
#include <signal.h>
#ifndef WIN32
#include <argp.h>
#else
/* @@@ PORTUN: Should be modified. @@@ */
#endif
#include "argp.h"
#ifndef WIN32
#include <sys/socket.h>
#endif

/* A variable named like a tag is no tag. */
static int termios = 0;

static void on_hangup(int sig)
{
    (void)sig;
}

#ifndef WIN32
int setup(int fd, struct msghdr *msg)
#else
int setup(int fd, struct msghdr *msg)
/* @@@ PORTUN: Should be modified. @@@ */
#endif
{
#ifndef WIN32
    struct termios saved;
#else
    struct termios saved;
/* @@@ PORTUN: Should be modified. @@@ */
#endif
#ifndef WIN32
    struct sigaction act;
#else
    struct sigaction act;
/* @@@ PORTUN: Should be modified. @@@ */
#endif
#ifndef WIN32
    sigset_t all;
#else
    sigset_t all;
/* @@@ PORTUN: Should be modified. @@@ */
#endif
#ifndef WIN32
    unsigned char *data = CMSG_DATA(CMSG_FIRSTHDR(msg));
#else
    unsigned char *data = CMSG_DATA(CMSG_FIRSTHDR(msg));
/* @@@ PORTUN: Should be modified. @@@ */
#endif
#ifdef SIGHUP
    signal(SIGHUP, on_hangup);
#else
#ifndef WIN32
    (void)SIGHUP;
#else
    (void)SIGHUP;
/* @@@ PORTUN: Should be modified. @@@ */
#endif
#endif
#if defined(SIGTSTP) && !defined(SIGCONT)
    signal(SIGTSTP, SIG_IGN);
#ifndef WIN32
    signal(SIGCONT, SIG_IGN);
#else
    signal(SIGCONT, SIG_IGN);
/* @@@ PORTUN: Should be modified. @@@ */
#endif
#endif
#ifndef SIGQUIT
#ifndef WIN32
    signal(SIGQUIT, SIG_IGN);
#else
    signal(SIGQUIT, SIG_IGN);
/* @@@ PORTUN: Should be modified. @@@ */
#endif
#endif
#ifndef WIN32
    pthread_sigmask(SIG_BLOCK, &all, NULL);
#else
    pthread_sigmask(SIG_BLOCK, &all, NULL);
/* @@@ PORTUN: Should be modified. @@@ */
#endif
    (void)fd; (void)saved; (void)act; (void)data;
#ifndef WIN32
    return termios + MAXPATHLEN;
#else
    return termios + MAXPATHLEN;
/* @@@ PORTUN: Should be modified. @@@ */
#endif
}
