// Replays kept inputs through one fuzz target: every file of the folders named on the command line,
// in name order, so the ordinary builds check every input that ever crashed or hung.
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <algorithm>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static std::vector<uint8_t> read_file(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return bytes;
    uint8_t block[65536];
    size_t got;
    while ((got = fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + got);
    fclose(file);
    return bytes;
}

int main(int argc, char** argv) {
    int replayed = 0;
    for (int a = 1; a < argc; a++) {
        DIR* folder = opendir(argv[a]);
        if (!folder) continue;   // a target with no kept crash has no folder
        std::vector<std::string> names;
        while (dirent* entry = readdir(folder)) {
            if (entry->d_name[0] != '.') names.push_back(entry->d_name);
        }
        closedir(folder);
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            std::string path = std::string(argv[a]) + "/" + name;
            std::vector<uint8_t> bytes = read_file(path);
            printf("replaying %s (%zu bytes)\n", path.c_str(), bytes.size());
            fflush(stdout);
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            replayed++;
        }
    }
    printf("%d inputs replayed\n", replayed);
    return replayed > 0 ? 0 : 1;
}
