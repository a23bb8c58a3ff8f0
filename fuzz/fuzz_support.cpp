// The fuzz targets' scratch folder, file writes and checks.
#include "fuzz_support.h"

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
    return remove(path);
}

// The folder goes when the process ends normally; after a crash the fuzz script removes it.
static void remove_scratch_folder() {
    nftw(fuzz_scratch_folder().c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

const std::string& fuzz_scratch_folder() {
    static std::string folder;
    if (folder.empty()) {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/klonvara-fuzz-XXXXXX";
        if (!mkdtemp(&pattern[0])) {
            perror("mkdtemp");
            abort();
        }
        folder = pattern + "/";
        atexit(remove_scratch_folder);
    }
    return folder;
}

void write_scratch_file(const std::string& path, const uint8_t* bytes, size_t size) {
    FILE* file = fopen(path.c_str(), "wb");
    if (!file || (size > 0 && fwrite(bytes, 1, size, file) != size) || fclose(file) != 0) {
        perror(path.c_str());
        abort();
    }
}

void fuzz_expect(bool holds, const char* rule) {
    if (holds) return;
    fprintf(stderr, "fuzz: broken rule: %s\n", rule);
    abort();
}

void read_every_byte(const void* bytes, size_t size) {
    // A volatile read is kept even when its value goes unused.
    const volatile uint8_t* byte = (const volatile uint8_t*)bytes;
    for (size_t i = 0; i < size; i++) (void)byte[i];
}
