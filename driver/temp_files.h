// The driver's temporary files, in a folder of the run's own.
#pragma once

#include <string>

#include "platform.h"

// A private folder in the temporary directory, made for one run: the
// intermediate file T1 ("u2n2") and step 1's scratch file T2 ("u2n3") lie
// in it. No one else can name, replace or read them, whatever the
// temporary directory allows, and two runs never share one.
struct RunFolder {
  std::string path;
  std::string intermediate;
  std::string scratch;
};

// Checks the temporary directory and makes the run's folder there, held
// open for the run. Returns 0; 1 when the directory is missing, no directory
// or not safe (then `refusal` names the folder and why); 2 when no folder
// can be made there. Nothing is created in the folder: the steps make T1 and
// T2. On 0 the folder is removed, with what it holds, at every end of the
// process that runs its exit handlers, and by remove_run_folder().
int make_run_folder(RunFolder& folder, platform::FolderCheck& refusal);

// The run's folder as held; not open before make_run_folder or after
// remove_run_folder.
const platform::Folder& held_run_folder();

// Removes what the run's folder holds through the held folder, links
// themselves and not what they point to, then the folder, and nothing else;
// reports nothing. Once: later calls do nothing.
void remove_run_folder();

// Deletes step 1's scratch file from the run's folder, if there; reports
// nothing either way.
void remove_scratch_file();
