// Reading a whole file into memory, for the tests and the fuzz replays (neither links the other's support).
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <string>
#include <vector>

// The whole file; empty when it cannot be opened.
inline std::vector<uint8_t> read_file_bytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return bytes;
    uint8_t block[65536];
    size_t got;
    while ((got = fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + got);
    fclose(file);
    return bytes;
}
