#pragma once
#include <cstdint>
#include <string_view>

#include "disc/host_file.h"
#include "system/memory_card.h"

// The memory card in port 1 as a raw 131,072-byte image file. Its contents live here,
// outside Machine, so that a reset or a restored machine state never changes the card.

// The contents of a freshly formatted card: the "MC" header, fifteen free directory
// entries, an empty broken-frame list; every system frame's last byte is its checksum.
void formatMemoryCard(uint8_t (&contents)[MemoryCardSize]);

// Opens the image at path and keeps it open for the whole process; a missing file is
// created as a freshly formatted card. A file that cannot be opened for reading and
// writing, or that is not exactly one card long, is refused and left as it was.
FailureKind insertMemoryCard(std::string_view path);
// insertMemoryCard for the start-up: a failure ends in fatalError.
void openMemoryCard(std::string_view path);
// Takes the card out and closes its file; the program never does this, tests do.
void ejectMemoryCard();

bool memoryCardInserted();
// The 128 bytes of frame 0 to 1023 of the inserted card.
const uint8_t* memoryCardFrame(uint32_t frame);
// Stores 128 bytes as the frame and writes them to the image file at once, at that frame's
// place alone. False when the file refused them; the card holds them all the same.
bool storeMemoryCardFrame(uint32_t frame, const uint8_t* bytes);
