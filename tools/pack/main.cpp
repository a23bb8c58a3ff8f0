// klonvara-pack: lists, checks and builds asset packs for people who make their own pictures and sounds.
#include "tools/pack/packfile.h"

#include <stdio.h>
#include <string.h>

// Front end for asset packs: main picks one command by its name and argument count, and the
// command's return value becomes the exit status: 0 for success, 1 for failure, 2 for wrong usage.
// Commands that take a pack go through load_pack first, because its layout check has to pass
// before packed_entry may be asked for an entry. list_pack and verify_pack then walk the table
// positions and judge each entry with facts_of. build_pack goes the other way, from a manifest
// through read_manifest and pack_bytes to a file. Reports go to stdout, error messages and
// warnings to stderr.
static const char* usage =
    "usage: klonvara-pack list FILE          every entry: slot, kind, bytes and what it decodes to\n"
    "       klonvara-pack verify FILE        checks the format and that every entry decodes\n"
    "       klonvara-pack build MANIFEST OUT packs the files a manifest names into OUT\n"
    "       klonvara-pack sheet FILE OUT.png draws every picture as the game shows it, into one PNG\n"
    "       klonvara-pack levels WAV...      how loud, how clipped and how bright each capture of the\n"
    "                                        game's sound is (klonvara-headless --audio makes them)\n"
    "\n"
    "A manifest has one line per slot, \"SLOT PATH\": a PNG goes into image slot 0 to 8, a 16-bit\n"
    "44100 Hz WAV or an Ogg Vorbis file into sound slot 0 to 39. Paths are relative to the\n"
    "manifest's folder; '#' starts a comment. Slots left out get a blank image or a silent sound.\n";

// The position decides for images: the builder gives them kind byte 0, which would otherwise come
// out as "none", like an empty or unknown sound entry.
static const char* kind_name(int32_t is_image, uint8_t kind) {
    if (is_image) return "png";
    if (kind == ASSET_KIND_WAVE) return "wave";
    if (kind == ASSET_KIND_OGG) return "ogg";
    return "none";
}

static std::string entry_name(int32_t position) {
    if (position < pack_first_sound_position)
        return "image " + std::to_string(position - pack_first_image_position);
    // With nine image slots from position 2 on, sounds start at position 11, so position 13 is
    // sound 2.
    return "sound " + std::to_string(position - pack_first_sound_position);
}

// Facts of one entry of a pack with a sound layout.
static EntryFacts facts_of(const PackedEntry& entry) {
    // entry_bytes, not size, marks an empty entry: one that holds just its kind byte has size 0
    // but entry_bytes 1, and is refused further down with a more exact reason.
    if (entry.entry_bytes == 0) {
        EntryFacts facts = {};
        facts.problem = "empty entry (no kind byte)";
        return facts;
    }
    if (entry.position < pack_first_sound_position) return image_facts(entry.payload, entry.size);
    return sound_facts(entry.kind, entry.payload, entry.size);
}

// Reads a pack the way the game does, whatever its first eight bytes hold; says what they are, and
// warns when they are not this project's (a pack made by another tool still plays).
static int32_t load_pack(const char* path, std::vector<uint8_t>* pack, std::string* header) {
    std::string problem;
    if (!read_whole_file(path, pack, &problem) || !check_pack_layout(*pack, &problem)) {
        fprintf(stderr, "klonvara-pack: %s: %s\n", path, problem.c_str());
        return 0;
    }
    // A foreign header does not fail the load, and header is filled in either way, so list_pack
    // can print it.
    if (!describe_pack_header(*pack, header)) fprintf(stderr, "klonvara-pack: %s: warning: %s\n", path, header->c_str());
    return 1;
}

static int list_pack(const char* path) {
    std::vector<uint8_t> pack;
    std::string header;
    if (!load_pack(path, &pack, &header)) return 1;
    printf("%s: %s\n", path, header.c_str());
    printf("%-9s %-5s %9s  %s\n", "slot", "kind", "bytes", "contents");
    for (int32_t p = pack_first_image_position; p < pack_end_position; p++) {
        PackedEntry entry = packed_entry(pack, p);
        int32_t is_image = p < pack_first_sound_position;
        EntryFacts facts = facts_of(entry);
        std::string contents;
        char line[160];
        // A bad entry fills its own row and the listing goes on; the exit status stays 0, unlike
        // that of verify_pack.
        if (!facts.ok) {
            contents = "BAD: " + facts.problem;
        } else if (is_image) {
            snprintf(line, sizeof line, "%d x %d pixels", facts.width, facts.height);
            contents = line;
        } else {
            // A frame holds one sample per channel, so 22050 frames print as 0.500 s in mono and
            // stereo alike. bright_share is a fraction: 0.25 prints as 25.0 %.
            snprintf(line, sizeof line,
                     "%s, %d frames, %.3f s, peak %.1f dBFS, loudness %.1f dB, %.1f %% above 2 kHz, centroid %.0f Hz",
                     facts.channels == 1 ? "mono" : "stereo", facts.frames, facts.frames / (double)pack_sample_rate,
                     facts.levels.peak_db, facts.levels.loudness, 100.0 * facts.levels.bright_share,
                     facts.levels.centroid_hz);
            contents = line;
        }
        printf("%-9s %-5s %9zu  %s\n", entry_name(p).c_str(), kind_name(is_image, entry.kind), entry.entry_bytes,
               contents.c_str());
    }
    printf("%zu bytes\n", pack.size());
    return 0;
}

static int verify_pack(const char* path) {
    std::vector<uint8_t> pack;
    std::string header;
    if (!load_pack(path, &pack, &header)) return 1;
    int32_t bad = 0;
    for (int32_t p = pack_first_image_position; p < pack_end_position; p++) {
        EntryFacts facts = facts_of(packed_entry(pack, p));
        if (facts.ok) continue;
        fprintf(stderr, "klonvara-pack: %s: %s: %s\n", path, entry_name(p).c_str(), facts.problem.c_str());
        bad++;
    }
    if (bad) {
        fprintf(stderr, "klonvara-pack: %s: %d bad entries\n", path, bad);
        return 1;
    }
    printf("%s: %d images and %d sounds, all good\n", path, bitmap_slot_count, sound_slot_count);
    return 0;
}

static int build_pack(const char* manifest, const char* out) {
    static PackContents contents;
    std::string filled_in, error;
    // On failure error ends in a line break, so the closing message starts on its own line. On
    // success every slot of contents has been set, from a file or with a filler.
    if (!read_manifest(manifest, &contents, &filled_in, &error)) {
        fprintf(stderr, "%sklonvara-pack: nothing written\n", error.c_str());
        return 1;
    }
    // Offsets are 32-bit: the whole pack must stay below 4 GiB.
    uint64_t total = pack_table_bytes;
    // Each entry counts its payload and one kind byte, so a 46-byte silent wave adds 47. The sum
    // is 64-bit so that it can exceed UINT32_MAX instead of wrapping below it.
    for (const PackEntry& entry : contents.images) total += 1 + entry.payload.size();
    for (const PackEntry& entry : contents.sounds) total += 1 + entry.payload.size();
    if (total > UINT32_MAX) {
        fprintf(stderr, "klonvara-pack: the files come to %llu bytes, more than a pack can hold; nothing written\n",
                (unsigned long long)total);
        return 1;
    }
    // pack_bytes casts its offsets to 32 bits without a test, so the size check has to come first.
    std::vector<uint8_t> pack = pack_bytes(contents);
    if (!write_whole_file(out, pack, &error)) {
        fprintf(stderr, "klonvara-pack: %s\n", error.c_str());
        return 1;
    }
    if (!filled_in.empty()) printf("not in the manifest, so left empty:\n%s", filled_in.c_str());
    printf("%s: %zu bytes\n", out, pack.size());
    return 0;
}

static int sheet_of_pack(const char* path, const char* out) {
    std::vector<uint8_t> pack;
    std::string header;
    if (!load_pack(path, &pack, &header)) return 1;
    std::vector<uint8_t> png;
    SheetRegion regions[bitmap_slot_count];
    std::string problems, error;
    CapsuleReadings readings;
    // Pictures that do not decode are named in problems, but they do not stop the sheet: as long
    // as a PNG was made it is written, and the exit status can still be 0.
    int32_t made = contact_sheet_png(pack, &png, regions, &problems, &readings);
    if (!problems.empty()) fprintf(stderr, "%s", problems.c_str());
    if (!made) {
        fprintf(stderr, "klonvara-pack: %s: the sheet could not be drawn; nothing written\n", path);
        return 1;
    }
    if (!write_whole_file(out, png, &error)) {
        fprintf(stderr, "klonvara-pack: %s\n", error.c_str());
        return 1;
    }
    // The last row is inclusive: a band at y 100 with height 50 prints as rows 100 to 149.
    for (int32_t b = 0; b < bitmap_slot_count; b++)
        printf("image %d: rows %d to %d\n", b, regions[b].y, regions[b].y + regions[b].height - 1);
    // How the capsules read: their outlines against everything they fall over, and helpful against
    // harmful in every vision.
    for (int32_t b = 0; b < bitmap_slot_count; b++)
        if (readings.edge_contrast[b] > 0)
            printf("image %d: edge contrast %.2f:1 at least, against the arenas and the shield glow\n", b,
                   readings.edge_contrast[b]);
    for (int32_t v = 0; v < vision_count; v++)
        printf("helpful against harmful, %s: colour difference %.1f at least\n", vision_name((Vision)v),
               readings.kind_difference[v]);
    // The sheet's size is derived from the regions, which holds as long as the first band has the
    // sheet's full width and the last band ends at its bottom row.
    printf("%s: %d x %d pixels\n", out, regions[0].width, regions[bitmap_slot_count - 1].y +
                                                               regions[bitmap_slot_count - 1].height);
    return 0;
}

// One row per capture: integrated loudness, peak, clipped samples in their bursts, the share of the
// energy above bright_hz and the spectral centroid.
static int levels_of_captures(int count, char** paths) {
    // The 2 kHz in this heading and in list_pack's rows is plain text and has to change along with
    // bright_hz.
    printf("%-24s %10s %9s %8s %7s %11s %9s\n", "capture", "loudness", "peak", "clipped", "bursts", "above 2 kHz",
           "centroid");
    int bad = 0;
    for (int i = 0; i < count; i++) {
        std::vector<uint8_t> bytes;
        std::vector<int16_t> pcm;
        int32_t channels = 0;
        // A fresh string per capture matters: read_wave_pcm succeeds only if problem is empty at
        // its end, so a message left from an earlier file would fail a good one.
        std::string problem;
        if (!read_whole_file(paths[i], &bytes, &problem) ||
            !read_wave_pcm(bytes.data(), bytes.size(), &pcm, &channels, &problem)) {
            fprintf(stderr, "klonvara-pack: %s: %s\n", paths[i], problem.c_str());
            bad++;
            continue;
        }
        // The samples are interleaved: 88200 of them in stereo make 44100 frames.
        CaptureLevels capture = measure_capture(pcm.data(), (int32_t)(pcm.size() / channels), channels);
        printf("%-24s %5.1f LUFS %4.1f dBFS %8lld %7d %9.1f %% %6.0f Hz\n", paths[i], capture.integrated_lufs,
               capture.levels.peak_db, (long long)capture.clipped_samples, capture.clip_bursts,
               100.0 * capture.levels.bright_share, capture.levels.centroid_hz);
    }
    return bad ? 1 : 0;
}

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "list") == 0) return list_pack(argv[2]);
    if (argc == 3 && strcmp(argv[1], "verify") == 0) return verify_pack(argv[2]);
    if (argc == 4 && strcmp(argv[1], "build") == 0) return build_pack(argv[2], argv[3]);
    if (argc == 4 && strcmp(argv[1], "sheet") == 0) return sheet_of_pack(argv[2], argv[3]);
    if (argc >= 3 && strcmp(argv[1], "levels") == 0) return levels_of_captures(argc - 2, argv + 2);
    // Help that was asked for goes to stdout with status 0. An unknown command or a wrong number
    // of arguments gets the same text on stderr with status 2, which scripts can tell from a
    // failed command's 1.
    fputs(usage, argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "help") == 0) ? stdout : stderr);
    return argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "help") == 0) ? 0 : 2;
}
