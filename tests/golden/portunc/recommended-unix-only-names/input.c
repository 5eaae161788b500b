/*
 * Sets up signal handling beside several Unix-only types and macros.
 */
#include <stdio.h>
#include <termios.h>
#include <signal.h>
#include <argp.h>
#include "argp.h"
#include <sys/socket.h>

/* A variable named like a tag is no tag. */
static int termios = 0;

/* An empty handler keeps SIGHUP from ending the process, which is its default action. */
static void on_hangup(int sig)
{
    (void)sig;
}

int setup(int fd, struct msghdr *msg)
{
    struct termios saved;
    struct sigaction act;
    sigset_t all;
    unsigned char *data = CMSG_DATA(CMSG_FIRSTHDR(msg));
#ifdef SIGHUP
    signal(SIGHUP, on_hangup);
#else
    (void)SIGHUP;
#endif
#if defined(SIGTSTP) && !defined(SIGCONT)
    signal(SIGTSTP, SIG_IGN);
    signal(SIGCONT, SIG_IGN);
#endif
#ifndef SIGQUIT
    signal(SIGQUIT, SIG_IGN);
#endif
    pthread_sigmask(SIG_BLOCK, &all, NULL);
    (void)fd; (void)saved; (void)act; (void)data;
    /* Reads the static int, not the struct tag, so the result is MAXPATHLEN. */
    return termios + MAXPATHLEN;
}
