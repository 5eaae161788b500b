/*
 * echod: a small echo server, the sample that PORTUN converts.
 * 接続ごとに子プロセスを作り、受け取ったレコードをそのまま送り返す。
 * レコードの見出しはネットワークバイトオーダで届く。
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <errno.h>
#include <unistd.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>

#define PORT 7007
// Both the size of serve's buffer and the largest record length it accepts.
#define BUFFER_SIZE 512

/* レコードの見出し */
struct record_header {
    unsigned short kind;
    // serve converts this to host order before comparing it: bytes 01 00 mean 256.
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
    // The casts come before the shifts because a promoted int could overflow at << 24. Bytes 00 00
    // 01 02 give 258.
    return ((unsigned long)p[0] << 24) | ((unsigned long)p[1] << 16) | ((unsigned long)p[2] << 8) | p[3];
}

// Returns -1 only when the buffer cannot be allocated, otherwise 0; main turns this into the
// child's exit status.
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
            // A signal interrupted the wait, so the receive is simply tried again.
            if (errno == EINTR)
                continue;
            perror("recv");     /* 受信エラー */
            break;
        }
        // Zero means the peer closed its side.
        if (n == 0)
            break;
        header.length = ntohs(header.length);
        // A length of 512 still fits; 513 ends the connection before the read.
        if (header.length > BUFFER_SIZE)
            break;
        write(journal, &header, sizeof header);     /* 記録はそのままの形で */
        n = read(s, buffer, header.length);
        if (n <= 0)
            break;
        header.sequence = *(unsigned long *)(buffer + 4);
        // Echoes the count actually read, which may be less than header.length.
        write(s, buffer, n);
    }
    free(buffer);
    close(s);
    return 0;
}

int main(void)
{
    int listener, s, journal;
    struct sockaddr_in address;
    pid_t pid;

    // Children inherit this descriptor; O_APPEND puts each write at the end of the journal.
    journal = open("echod.journal", O_WRONLY | O_CREAT | O_APPEND, 0644);
    listener = socket(AF_INET, SOCK_STREAM, 0);
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(PORT);
    if (bind(listener, (struct sockaddr *)&address, sizeof address) < 0) {
        fprintf(stderr, "echod: cannot bind to port %d: %s\n", PORT, strerror(errno));
        exit(1);
    }
    listen(listener, 5);
    // With SIGCHLD ignored, finished children are reaped without a wait call.
    signal(SIGCHLD, SIG_IGN);
    puts(banner);
    for (;;) {
        s = accept(listener, NULL, NULL);
        if (s < 0) {
            if (errno == EINTR)
                continue;
            perror("accept");
            exit(1);
        }
        pid = fork();   /* 接続ごとに子プロセス */
        if (pid == 0) {
            // The child only serves s; accepting stays with the parent.
            close(listener);
            exit(serve(s, journal));
        }
        // The parent must drop its own copy, or the connection would stay open after the child
        // closes s.
        close(s);
        sleep(1);
    }
}
