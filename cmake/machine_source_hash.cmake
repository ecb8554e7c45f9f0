# Writes OUTPUT: a header that defines MachineSourceHash, the first 64 bits of the SHA-256
# of the HEADERS' text in the order given (the headers that declare the machine's records).
# Save states carry it, so that a state written by a build whose records differ is refused.
#
#   cmake -DOUTPUT=path/machine_source_hash.h "-DHEADERS=a.h;b.h;..." -P machine_source_hash.cmake
set(text "")
foreach(header IN LISTS HEADERS)
    file(READ ${header} content)
    string(APPEND text "${content}")
endforeach()
string(SHA256 digest "${text}")
string(SUBSTRING ${digest} 0 16 digest)
file(WRITE ${OUTPUT} "// Made by cmake/machine_source_hash.cmake from the machine's headers.
#pragma once
#include <cstdint>

constexpr uint64_t MachineSourceHash = 0x${digest};
")
