// Runs one command and reports how long it ran and how much memory it took,
// measured from its start to its end alone, so the caller's own process
// costs stay out of the figures.
//
// usage: bench_timed_run REPORT STDOUT STDERR PROGRAM [ARGUMENT...]
// Standard input is /dev/null; STDOUT and STDERR are created (or "-" keeps
// the caller's). REPORT receives "seconds peak-RSS-KiB status", where status
// is the exit status, or 128 + the signal that ended the command.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

extern char** environ;

namespace {

double now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void redirect(posix_spawn_file_actions_t* actions, int fd, const char* path, int flags) {
  if (std::strcmp(path, "-") != 0) posix_spawn_file_actions_addopen(actions, fd, path, flags, 0644);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s REPORT STDOUT STDERR PROGRAM [ARGUMENT...]\n", argv[0]);
    return 2;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  redirect(&actions, 1, argv[2], O_WRONLY | O_CREAT | O_TRUNC);
  redirect(&actions, 2, argv[3], O_WRONLY | O_CREAT | O_TRUNC);
  const double start = now();
  pid_t child = 0;
  const int failed = posix_spawnp(&child, argv[4], &actions, nullptr, argv + 4, environ);
  if (failed != 0) {
    std::fprintf(stderr, "%s: %s\n", argv[4], std::strerror(failed));
    return 2;
  }
  int wait_status = 0;
  rusage usage{};
  while (wait4(child, &wait_status, 0, &usage) < 0) {
    if (errno != EINTR) return 2;
  }
  const double seconds = now() - start;
  const int status = WIFSIGNALED(wait_status) ? 128 + WTERMSIG(wait_status) : WEXITSTATUS(wait_status);
  std::FILE* report = std::fopen(argv[1], "w");
  if (report == nullptr) return 2;
  std::fprintf(report, "%.6f %ld %d\n", seconds, usage.ru_maxrss, status);
  return std::fclose(report) == 0 ? 0 : 2;
}
