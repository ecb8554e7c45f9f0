#pragma once

// Finds MAIN_000.01 in the root directory of the disc's ISO9660 file system and reads it
// into exe_image; every failure ends in fatalError.
void loadBootExecutable();
