/*
 * echod: a small echo server, the sample that PORTUN converts.
 * 接続ごとに子プロセスを作り、受け取ったレコードをそのまま送り返す。
 * レコードの見出しはネットワークバイトオーダで届く。
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <errno.h>
#ifndef WIN32
#include <unistd.h>
#else
#include <unistd.h>
/* @@@ PORTUN: Should be modified. @@@ */
#endif
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#ifndef WIN32
#include <sys/socket.h>
#endif
#ifndef WIN32
#include <netinet/in.h>
#endif
#ifndef WIN32
#include <arpa/inet.h>
#endif

#define PORT 7007
#define BUFFER_SIZE 512

/* レコードの見出し */
struct record_header {
    unsigned short kind;
    unsigned short length;
    unsigned long sequence;
    unsigned urgent : 1;        /* 至急の印 */
};

/* 整数をバイト列としても読む */
union word {
    unsigned char bytes[4];
    unsigned long value;
};

static const char *banner = "echod: 受信記録を開始";

/* 先頭の4バイトを整数に組み立てる */
static unsigned long sequence_of(const unsigned char *p)
{
    return ((unsigned long)p[0] << 24) | ((unsigned long)p[1] << 16) | ((unsigned long)p[2] << 8) | p[3];
}

static int serve(int s, int journal)
{
    char *buffer;
    struct record_header header;
    int n;

    buffer = malloc(BUFFER_SIZE);   // バッファは再利用可能
    if (buffer == NULL) {
        perror("malloc");
        return -1;
    }
    for (;;) {
        n = recv(s, (char *)&header, sizeof header, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            perror("recv");     /* 受信エラー */
            break;
        }
        if (n == 0)
            break;
        header.length = ntohs(header.length);
        if (header.length > BUFFER_SIZE)
            break;
#ifndef WIN32
        write(journal, &header, sizeof header);     /* 記録はそのままの形で */
#else
        write(journal, &header, sizeof header);     /* 記録はそのままの形で */
/* @@@ PORTUN: Should be modified. @@@ */
#endif
#ifndef WIN32
        n = read(s, buffer, header.length);
#else
        n = read(s, buffer, header.length);
/* @@@ PORTUN: Should be modified. @@@ */
#endif
        if (n <= 0)
            break;
        header.sequence = *(unsigned long *)(buffer + 4);
#ifndef WIN32
        write(s, buffer, n);
#else
        write(s, buffer, n);
/* @@@ PORTUN: Should be modified. @@@ */
#endif
    }
    free(buffer);
#ifndef WIN32
    close(s);
#else
    close(s);
/* @@@ PORTUN: Should be modified. @@@ */
#endif
    return 0;
}

int main(void)
{
    int listener, s, journal;
    struct sockaddr_in address;
#ifndef WIN32
    pid_t pid;
#else
    int pid;
#endif

#ifndef WIN32
    journal = open("echod.journal", O_WRONLY | O_CREAT | O_APPEND, 0644);
#else
    journal = open("echod.journal", O_WRONLY | O_CREAT | O_APPEND, 0644);
/* @@@ PORTUN: Should be modified. @@@ */
#endif
#ifndef WIN32
    listener = socket(AF_INET, SOCK_STREAM, 0);
#else
    listener = socket(AF_INET, SOCK_STREAM, 0);
/* @@@ PORTUN: Should be modified. @@@ */
#endif
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(PORT);
#ifndef WIN32
    if (bind(listener, (struct sockaddr *)&address, sizeof address) < 0) {
#else
    if (bind(listener, (struct sockaddr *)&address, sizeof address) < 0) {
/* @@@ PORTUN: Should be modified. @@@ */
#endif
        fprintf(stderr, "echod: cannot bind to port %d: %s\n", PORT, strerror(errno));
        exit(1);
    }
#ifndef WIN32
    listen(listener, 5);
#else
    listen(listener, 5);
/* @@@ PORTUN: Should be modified. @@@ */
#endif
    signal(SIGCHLD, SIG_IGN);
    puts(banner);
    for (;;) {
#ifndef WIN32
        s = accept(listener, NULL, NULL);
#else
        s = accept(listener, NULL, NULL);
/* @@@ PORTUN: Should be modified. @@@ */
#endif
        if (s < 0) {
            if (errno == EINTR)
                continue;
            perror("accept");
            exit(1);
        }
#ifndef WIN32
        pid = fork();   /* 接続ごとに子プロセス */
#else
        pid = fork();   /* 接続ごとに子プロセス */
/* @@@ PORTUN: Should be modified. @@@ */
#endif
        if (pid == 0) {
#ifndef WIN32
            close(listener);
#else
            close(listener);
/* @@@ PORTUN: Should be modified. @@@ */
#endif
            exit(serve(s, journal));
        }
#ifndef WIN32
        close(s);
#else
        close(s);
/* @@@ PORTUN: Should be modified. @@@ */
#endif
#ifndef WIN32
        sleep(1);
#else
        Sleep((1) * 1000);
#endif
    }
}
