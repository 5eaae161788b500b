/*
 * Conversion date: <DAY>
 * Original file  : sample.c
 * 98/09/08  初版。UNIX 版から移植を始める。
 * 98/09/10  recv の処理を修正 (* / も安全)。
 */
/*
 * echod: a small echo server, the sample that PORTUN converts.
 * 接続ごとに子プロセスを作り、受け取ったレコードをそのまま送り返す。
 * レコードの見出しはネットワークバイトオーダで届く。
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <errno.h>
/* Changed for Win32 by PORTUN */
#ifndef WIN32
#include <unistd.h>
#else
#include <unistd.h>
/* @@@ PORTUN: Should be modified. @@@ */
#endif
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
/* Changed for Win32 by PORTUN */
#ifndef WIN32
#include <sys/socket.h>
#endif
/* Changed for Win32 by PORTUN */
#ifndef WIN32
#include <netinet/in.h>
#endif
/* Changed for Win32 by PORTUN */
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

/* Changed for Win32 by PORTUN */
#ifndef WIN32
    buffer = malloc(BUFFER_SIZE);   // バッファは再利用可能
    if (buffer == NULL) {
#else
    buffer = VirtualAlloc(NULL,BUFFER_SIZE,MEM_RESERVE|MEM_COMMIT,PAGE_READWRITE);   // バッファは再利用可能
    if (buffer == NULL) {
#endif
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
/* Changed for Win32 by PORTUN */
#ifndef WIN32
        write(journal, &header, sizeof header);     /* 記録はそのままの形で */
#else
        _write(journal, &header, sizeof header);     /* 記録はそのままの形で */
#endif
/* Changed for Win32 by PORTUN */
#ifndef WIN32
        n = read(s, buffer, header.length);
#else
        n = _read(s, buffer, header.length);
#endif
        if (n <= 0)
            break;
        header.sequence = *(unsigned long *)(buffer + 4);
/* Changed for Win32 by PORTUN */
#ifndef WIN32
        write(s, buffer, n);
#else
        _write(s, buffer, n);
#endif
    }
/* Changed for Win32 by PORTUN */
#ifndef WIN32
    free(buffer);
#else
    (VirtualFree(buffer, 0, MEM_DECOMMIT), VirtualFree(buffer, 0, MEM_RELEASE));
#endif
/* Changed for Win32 by PORTUN */
#ifndef WIN32
    close(s);
#else
    _close(s);
#endif
    return 0;
}

int main(void)
{
    int listener, s, journal;
    struct sockaddr_in address;
/* Changed for Win32 by PORTUN */
#ifndef WIN32
    pid_t pid;
#else
    int pid;
#endif

/* Changed for Win32 by PORTUN */
#ifndef WIN32
    journal = open("echod.journal", O_WRONLY | O_CREAT | O_APPEND, 0644);
#else
    journal = _open("echod.journal", O_WRONLY | O_CREAT | O_APPEND, 0644);
#endif
/* Changed for Win32 by PORTUN */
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
/* Changed for Win32 by PORTUN */
#ifndef WIN32
    if (bind(listener, (struct sockaddr *)&address, sizeof address) < 0) {
#else
    if (bind(listener, (struct sockaddr *)&address, sizeof address) < 0) {
/* @@@ PORTUN: Should be modified. @@@ */
#endif
        fprintf(stderr, "echod: cannot bind to port %d: %s\n", PORT, strerror(errno));
        exit(1);
    }
/* Changed for Win32 by PORTUN */
#ifndef WIN32
    listen(listener, 5);
#else
    listen(listener, 5);
/* @@@ PORTUN: Should be modified. @@@ */
#endif
    signal(SIGCHLD, SIG_IGN);
    puts(banner);
    for (;;) {
/* Changed for Win32 by PORTUN */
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
/* Changed for Win32 by PORTUN */
#ifndef WIN32
        pid = fork();   /* 接続ごとに子プロセス */
#else
        pid = fork();   /* 接続ごとに子プロセス */
/* @@@ PORTUN: Should be modified. @@@ */
#endif
        if (pid == 0) {
/* Changed for Win32 by PORTUN */
#ifndef WIN32
            close(listener);
#else
            _close(listener);
#endif
            exit(serve(s, journal));
        }
/* Changed for Win32 by PORTUN */
#ifndef WIN32
        close(s);
#else
        _close(s);
#endif
/* Changed for Win32 by PORTUN */
#ifndef WIN32
        sleep(1);
#else
        Sleep((1) * 1000);
#endif
    }
}
