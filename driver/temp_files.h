// The driver's two temporary files: naming, reserving and removing them.
#pragma once

#include <string>

// Hands out names "<directory>/u2n<number>" with numbers counting up from 2
// over the namer's life, so no two calls give the same name.
struct TempNamer {
  std::string directory;
  unsigned long next_number = 2;
};

// How many numbers one name may try before the driver gives up.
inline constexpr unsigned long TEMP_NAME_TRIES = 32767;

// Next name under which no file exists yet (the file is not created); empty
// after TEMP_NAME_TRIES numbers without one.
std::string next_free_name(TempNamer& namer);

// Creates the file `name` exclusively, private and never through a link. When
// another file took the name meanwhile, moves on to the next free name and
// stores it in `name`. False when no file could be created.
bool reserve_temp_file(TempNamer& namer, std::string& name);

// The directory that holds the temporary name: everything before its last
// separator, the separator itself when that is the first byte, else empty.
std::string temp_directory_of(const std::string& name);

// Deletes the file when its status can be read; reports nothing either way.
void remove_if_exists(const std::string& name);
