#pragma once
#include <string>

// Finds MAIN_000.01 in the root directory of the disc's ISO9660 file system and reads it
// into exe_image; every failure ends in fatalError.
void loadBootExecutable();

// --exe: reads a PS-X EXE file from the host into exe_image, in place of the disc's boot
// executable; a file that cannot be read ends in fatalError.
void loadExecutableFile(const std::string& path);
