// measure_run: runs one program with its standard streams on files, under a
// time limit, and reports how it ended and its peak resident memory.
//
// usage: measure_run SECONDS STDIN STDOUT STDERR PROGRAM [ARGUMENT...]
//
// Prints "status N rss_kb M" (N is 128 + the signal for a killed program)
// or "timeout rss_kb M" when the limit passed and the program was killed.
// Exits 0 once the program has been waited for, 2 when it could not start.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

[[noreturn]] void child(char** argv) {
  const int in = open(argv[2], O_RDONLY);
  const int out = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = open(argv[4], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
  execv(argv[5], argv + 5);
  _exit(127);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fputs("usage: measure_run SECONDS STDIN STDOUT STDERR PROGRAM [ARGUMENT...]\n", stderr);
    return 2;
  }
  const auto limit = std::chrono::seconds(std::atoi(argv[1]));
  const pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) child(argv);

  const auto start = std::chrono::steady_clock::now();
  bool timed_out = false;
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, WNOHANG, &usage) == 0) {
    if (!timed_out && std::chrono::steady_clock::now() - start > limit) {
      timed_out = true;
      kill(pid, SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (timed_out) {
    std::printf("timeout rss_kb %ld\n", usage.ru_maxrss);
  } else {
    const int code = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    std::printf("status %d rss_kb %ld\n", code, usage.ru_maxrss);
  }
  return 0;
}
