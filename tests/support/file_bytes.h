// Reading and writing whole files, for the tests and the fuzz replays (neither links the other's support).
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

// Makes or replaces the file at path with the size bytes at bytes; whether every byte was written and
// the file closed.
inline bool write_file_bytes(const std::string& path, const void* bytes, size_t size) {
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return false;
    bool written = size == 0 || fwrite(bytes, 1, size, file) == size;
    return fclose(file) == 0 && written;
}

inline bool write_file_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    return write_file_bytes(path, bytes.data(), bytes.size());
}

inline bool write_file_bytes(const std::string& path, const std::string& text) {
    return write_file_bytes(path, text.data(), text.size());
}
