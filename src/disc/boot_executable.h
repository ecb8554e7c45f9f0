#pragma once
#include <string>

#include "cdrom/cdrom.h"
#include "disc/disc_image.h"

// Finds MAIN_000.01 in the root directory of the disc's ISO9660 file system and reads it
// into exe_image, through read_sector (the open image's reader unless a test gives its
// own); every failure ends in fatalError.
void loadBootExecutable(SectorReader read_sector = readDiscSector);

// --exe: reads a PS-X EXE file from the host into exe_image, in place of the disc's boot
// executable; a file that cannot be read ends in fatalError.
void loadExecutableFile(const std::string& path);
