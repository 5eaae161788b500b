// The driver's temporary files, in a folder of the run's own.
#pragma once

#include <string>

// A private folder in the temporary directory, made for one run: the
// intermediate file T1 ("u2n2") and step 1's scratch file T2 ("u2n3") lie
// in it. No one else can name, replace or read them, whatever the
// temporary directory allows, and two runs never share one.
struct RunFolder {
  std::string path;
  std::string intermediate;
  std::string scratch;
};

// Checks the temporary directory and makes the run's folder there. Returns
// 0, 1 when the directory is missing or no directory, 2 when no folder can
// be made there. On 0 the folder is removed, with what it holds, at every
// end of the process that runs its exit handlers, and by
// remove_run_folder().
int make_run_folder(RunFolder& folder);

// Removes the run's folder and everything in it, links themselves and not
// what they point to, and nothing else; reports nothing. Once: later calls
// do nothing.
void remove_run_folder();

// Deletes the file when its status can be read; reports nothing either way.
void remove_if_exists(const std::string& name);
