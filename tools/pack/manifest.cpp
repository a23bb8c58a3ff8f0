// Reading a pack manifest: which file goes into which slot, every file read and checked.
#include "tools/pack/packfile.h"

#include <stdlib.h>

// Turns a manifest into a filled PackContents, one line at a time. Each line is split into slot
// and path, the file is read, and its first bytes decide whether the slot number means an image or
// a sound. A faulty line adds a message to error and the loop goes on, so one run reports the
// faults of all lines. Slots that were not named are filled only after the whole manifest has
// passed.
static std::string folder_of(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    // The slash is kept so that a file name can be appended directly: "art/list.txt" gives "art/".
    // Without a slash the result is empty and paths stay relative to the working directory.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

static int32_t is_space(char c) {
    // Lines are split at '\n' alone, so counting '\r' as a blank is what makes manifests with CRLF
    // line ends work.
    return c == ' ' || c == '\t' || c == '\r';
}

// Splits "SLOT PATH" (PATH may hold spaces; surrounding blanks are dropped). Returns 0 for a
// line that is not of that shape.
static int32_t split_line(const std::string& line, long* slot, std::string* path) {
    size_t at = 0;
    while (at < line.size() && is_space(line[at])) at++;
    size_t number_start = at;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') at++;
    // At most four digits keep the number well within a long, and a blank must follow: "12a.png"
    // and "-1 a.png" are both refused here.
    if (at == number_start || at - number_start > 4 || at == line.size() || !is_space(line[at])) return 0;
    *slot = strtol(line.substr(number_start, at - number_start).c_str(), nullptr, 10);
    while (at < line.size() && is_space(line[at])) at++;
    size_t end = line.size();
    while (end > at && is_space(line[end - 1])) end--;
    if (end == at) return 0;
    *path = line.substr(at, end - at);
    return 1;
}

int32_t read_manifest(const std::string& path, PackContents* contents, std::string* filled_in,
                      std::string* error) {
    error->clear();
    filled_in->clear();
    std::vector<uint8_t> text;
    if (!read_whole_file(path, &text, error)) {
        *error += "\n";
        return 0;
    }
    std::string folder = folder_of(path);
    // Holds the line that named each slot; 0 means not named, which works because line numbers
    // start at 1.
    int32_t image_line[bitmap_slot_count] = {};
    int32_t sound_line[sound_slot_count] = {};

    size_t at = 0;
    int32_t line_number = 0;
    while (at < text.size()) {
        size_t end = at;
        while (end < text.size() && text[end] != '\n') end++;
        std::string line((const char*)text.data() + at, end - at);
        at = end + 1;
        line_number++;
        // The cut comes before the line is split, so a path cannot contain '#'.
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;

        std::string where = path + ":" + std::to_string(line_number) + ": ";
        long slot = 0;
        std::string file;
        if (!split_line(line, &slot, &file)) {
            *error += where + "expected a slot number and a file path\n";
            continue;
        }
        std::string file_path = !file.empty() && file[0] == '/' ? file : folder + file;
        std::vector<uint8_t> bytes;
        std::string read_error;
        if (!read_whole_file(file_path, &bytes, &read_error)) {
            *error += where + read_error + "\n";
            continue;
        }
        PackFileType type = pack_file_type(bytes.data(), bytes.size());
        if (type == PACK_FILE_UNKNOWN) {
            *error += where + file_path + " is not a PNG, WAV or Ogg file\n";
            continue;
        }
        int32_t is_image = type == PACK_FILE_PNG;
        int32_t slot_count = is_image ? bitmap_slot_count : sound_slot_count;
        int32_t* seen = is_image ? image_line : sound_line;
        const char* table = is_image ? "image" : "sound";
        // This must come before seen is indexed. The slot cannot be negative, since split_line
        // accepts digits only.
        if (slot >= slot_count) {
            *error += where + std::string(table) + " slot " + std::to_string(slot) + " does not exist (0 to " +
                      std::to_string(slot_count - 1) + ")\n";
            continue;
        }
        if (seen[slot]) {
            *error += where + std::string(table) + " slot " + std::to_string(slot) + " is already given on line " +
                      std::to_string(seen[slot]) + "\n";
            continue;
        }
        // The slot is marked before its file is decoded, so a second line for it is reported even
        // when the first file turns out bad.
        seen[slot] = line_number;
        uint8_t kind = type == PACK_FILE_PNG ? 0 : type == PACK_FILE_WAVE ? ASSET_KIND_WAVE : ASSET_KIND_OGG;
        EntryFacts facts = is_image ? image_facts(bytes.data(), bytes.size())
                                    : sound_facts(kind, bytes.data(), bytes.size());
        if (!facts.ok) {
            *error += where + file_path + ": " + facts.problem + "\n";
            continue;
        }
        PackEntry& entry = is_image ? contents->images[slot] : contents->sounds[slot];
        entry.kind = kind;
        // The move empties bytes, so it has to follow the checks that read them.
        entry.payload = std::move(bytes);
    }
    // On this return contents may be partly filled and filled_in is empty.
    if (!error->empty()) return 0;

    for (int32_t b = 0; b < bitmap_slot_count; b++) {
        if (image_line[b]) continue;
        contents->images[b] = blank_image_entry();
        *filled_in += "image slot " + std::to_string(b) + ": blank\n";
    }
    for (int32_t s = 0; s < sound_slot_count; s++) {
        if (sound_line[s]) continue;
        contents->sounds[s] = silent_wave_entry();
        *filled_in += "sound slot " + std::to_string(s) + ": silent\n";
    }
    return 1;
}
