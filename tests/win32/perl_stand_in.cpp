// Stand-in for perl.exe in the Windows tests, where a Windows program cannot
// run the Linux Perl. It appends its arguments, each in brackets, as one line
// to the file named by PORTUN_STAND_IN_RECORD; copies the input of the first
// step to the intermediate file, as that step would; and exits with the status
// PORTUN_STAND_IN_EXIT chooses: "N" for every run, or "script=N" for runs of
// that script only (0 otherwise). As step 2, with PORTUN_STAND_IN_WAIT naming
// a file, it first makes that name plus ".started" and waits (up to a
// minute) until the file exists.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool names_script(const char* arg, const char* script) {
  const std::size_t n = std::strlen(arg);
  const std::size_t m = std::strlen(script);
  return n >= m && std::strcmp(arg + n - m, script) == 0 && (n == m || arg[n - m - 1] == '\\' || arg[n - m - 1] == '/');
}

void record(int argc, char** argv) {
  const char* name = std::getenv("PORTUN_STAND_IN_RECORD");
  if (name == nullptr) return;
  std::FILE* file = std::fopen(name, "a");
  if (file == nullptr) std::exit(120);
  for (int i = 1; i < argc; ++i) std::fprintf(file, "%s[%s]", i > 1 ? " " : "", argv[i]);
  std::fputc('\n', file);
  if (std::fclose(file) != 0) std::exit(120);
}

void copy_file(const char* from, const char* to) {
  std::FILE* in = std::fopen(from, "rb");
  std::FILE* out = std::fopen(to, "wb");
  if (in == nullptr || out == nullptr) std::exit(121);
  char block[4096];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, in)) > 0) std::fwrite(block, 1, got, out);
  std::fclose(in);
  if (std::fclose(out) != 0) std::exit(121);
}

// Step 1 is "perl -I D D\kvrppadh.pl input intermediate log scratch ...".
void act_as_first_step(int argc, char** argv) {
  for (int i = 1; i + 2 < argc; ++i) {
    if (names_script(argv[i], "kvrppadh.pl")) copy_file(argv[i + 1], argv[i + 2]);
  }
}

int chosen_status(int argc, char** argv) {
  const char* choice = std::getenv("PORTUN_STAND_IN_EXIT");
  if (choice == nullptr) return 0;
  const char* equals = std::strchr(choice, '=');
  if (equals == nullptr) return static_cast<int>(std::strtoul(choice, nullptr, 0));
  const std::string script(choice, equals);
  for (int i = 1; i < argc; ++i) {
    if (names_script(argv[i], script.c_str())) return static_cast<int>(std::strtoul(equals + 1, nullptr, 0));
  }
  return 0;
}

void wait_as_second_step(int argc, char** argv) {
  const char* gate = std::getenv("PORTUN_STAND_IN_WAIT");
  if (gate == nullptr || gate[0] == '\0') return;
  bool second = false;
  for (int i = 1; i < argc; ++i) second = second || names_script(argv[i], "kvrppcdn.pl");
  if (!second) return;
  std::FILE* started = std::fopen((std::string(gate) + ".started").c_str(), "w");
  if (started != nullptr) std::fclose(started);
  for (int i = 0; i < 1200 && GetFileAttributesA(gate) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(50);
}

}  // namespace

int main(int argc, char** argv) {
  record(argc, argv);
  act_as_first_step(argc, argv);
  wait_as_second_step(argc, argv);
  return chosen_status(argc, argv);
}
