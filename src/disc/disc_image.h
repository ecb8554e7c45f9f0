#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Opens the disc image named on the command line (a CUE sheet or a raw BIN) and keeps it
// open for the whole process; every failure ends in fatalError.
void openDiscImage(std::string_view path);

// The SectorReader of the open image: the raw sector at lba. False when no image is open,
// on a read error or at the end of the file.
bool readDiscSector(uint32_t lba, uint8_t* buffer);

// Closes the open image, if any; later reads fail. The program never does this (the image
// stays open until exit); tests do, to start from nothing.
void closeDiscImage();

// The steps of finding the BIN file from a CUE sheet, each usable on its own.

// A path whose last four bytes are ".cue" in any ASCII letter case.
bool isCueSheetPath(std::string_view path);
// The name between the first and the last double quote of the sheet's first usable FILE
// line; nothing when no line has one.
std::optional<std::string_view> cueDataFileName(std::string_view sheet);
// The directory part of a path, with "/" and "\" both separators; "." when there is none.
std::string_view pathDirectory(std::string_view path);
// directory + name: a separator at the end of the directory absorbs one at the start of
// the name, and native_separator goes between them when neither side has one.
std::string joinPath(std::string_view directory, std::string_view name, char native_separator);
