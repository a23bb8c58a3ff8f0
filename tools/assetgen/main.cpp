// klonvara-assetgen: draws the game's pictures, synthesizes its sounds and music, and writes the pack.
#include "tools/assetgen/assetgen.h"

#include <stdio.h>
#include <string.h>

#include <thread>

// Fixed Ogg stream serial numbers, one per Ogg slot, so that the bytes never change between runs.
constexpr int32_t title_music_serial = 0x4b4c0000;
constexpr int32_t play_music_serial = 0x4b4c0001;
constexpr float music_quality = 0.1f;

static const char* usage =
    "usage: klonvara-assetgen OUT [--preview FOLDER]\n"
    "       klonvara-assetgen --app-icon FOLDER\n"
    "Writes the game's asset pack to OUT. With --preview also writes every picture (as drawn and\n"
    "eight times larger) and every sound as a wave (the music also as its Ogg) into FOLDER, which\n"
    "must exist, for looking and listening. With --app-icon writes the application icon instead, as\n"
    "klonvara-N.png at each icon size and klonvara.ico, into FOLDER, which must exist.\n";

// Repeats each source pixel as a factor by factor block, alpha included, with no smoothing: at
// factor 8, target columns 0 to 7 read source column 0 and column 8 reads source column 1.
static Picture enlarged(const Picture& picture, int32_t factor) {
    Picture big = make_picture(picture.width * factor, picture.height * factor);
    for (int32_t y = 0; y < big.height; y++)
        for (int32_t x = 0; x < big.width; x++)
            for (int32_t k = 0; k < 4; k++)
                big.rgba[((size_t)y * big.width + x) * 4 + k] =
                    picture.rgba[((size_t)(y / factor) * picture.width + x / factor) * 4 + k];
    return big;
}

// Stops at the first file that can't be written, prints its error and returns 0; files written
// before it stay in the folder. The plain pictures and the Oggs come from contents, so they hold
// the same bytes as the pack.
static int32_t write_preview(const std::string& folder, const Picture pictures[bitmap_slot_count],
                             const Audio sounds[sound_slot_count], const PackContents& contents) {
    std::string error;
    for (int32_t b = 0; b < bitmap_slot_count; b++) {
        std::string name = folder + "/image_" + std::to_string(b);
        if (!write_whole_file(name + ".png", contents.images[b].payload, &error) ||
            !write_whole_file(name + "_x8.png", picture_entry(enlarged(pictures[b], 8)).payload, &error)) {
            fprintf(stderr, "klonvara-assetgen: %s\n", error.c_str());
            return 0;
        }
    }
    for (int32_t s = 0; s < sound_slot_count; s++) {
        // Every sound as a wave of its exact samples; the Ogg ones also as they are packed.
        const PackEntry& entry = contents.sounds[s];
        std::string name = folder + "/sound_" + std::to_string(s);
        // An empty slot may still have a channel count of 0, which audio_frames would divide by,
        // so it takes the silent wave and never reaches wave_entry.
        const PackEntry wave = sounds[s].samples.empty() ? silent_wave_entry() : wave_entry(sounds[s]);
        if (!write_whole_file(name + ".wav", wave.payload, &error) ||
            (entry.kind == ASSET_KIND_OGG && !write_whole_file(name + ".ogg", entry.payload, &error))) {
            fprintf(stderr, "klonvara-assetgen: %s\n", error.c_str());
            return 0;
        }
    }
    return 1;
}

int main(int argc, char** argv) {
    // Taken only with exactly one folder after the option. With any other count, --app-icon falls
    // through to the loop below, where its leading dash makes it a bad argument.
    if (argc == 3 && strcmp(argv[1], "--app-icon") == 0) return write_app_icon(argv[2]) ? 0 : 1;
    const char* out = nullptr;
    const char* preview = nullptr;
    int32_t bad_arguments = 0;
    for (int i = 1; i < argc; i++) {
        // A --preview with nothing after it fails this test and is then rejected for its dash. If
        // the option is repeated the last folder counts, while a second output path is an error.
        if (strcmp(argv[i], "--preview") == 0 && i + 1 < argc) preview = argv[++i];
        else if (argv[i][0] != '-' && !out) out = argv[i];
        else bad_arguments = 1;
    }
    if (!out || bad_arguments) {
        fputs(usage, stderr);
        return 2;
    }

    static Picture pictures[bitmap_slot_count];
    make_icons(pictures);
    make_logo(&pictures[7], &pictures[8]);

    static Audio sounds[sound_slot_count];
    make_music(&sounds[0], &sounds[1]);
    make_sounds(sounds);

    // Static storage lets the encoder thread's lambda use contents and sounds without capturing
    // them.
    static PackContents contents;
    for (int32_t b = 0; b < bitmap_slot_count; b++) contents.images[b] = picture_entry(pictures[b]);
    // The two pieces of music are encoded side by side; each encoder has its own state.
    std::thread title_encoder([] { contents.sounds[0] = ogg_entry(sounds[0], music_quality, title_music_serial); });
    // This thread writes slot 1 while the other writes slot 0, so the two encoders never touch the
    // same entry.
    contents.sounds[1] = ogg_entry(sounds[1], music_quality, play_music_serial);
    // Must come before slot 0 is read and before any return: destroying a std::thread that is
    // still joinable ends the program.
    title_encoder.join();
    for (int32_t s = 2; s < sound_slot_count; s++)
        contents.sounds[s] = sounds[s].samples.empty() ? silent_wave_entry() : wave_entry(sounds[s]);
    // An empty payload is how a failed encoding shows. It is checked before the pack is written,
    // so a failure leaves the file at out untouched.
    for (int32_t s = 0; s < 2; s++) {
        if (contents.sounds[s].payload.empty()) {
            fprintf(stderr, "klonvara-assetgen: the Vorbis encoder refused the music of slot %d\n", s);
            return 1;
        }
    }

    std::string error;
    if (!write_whole_file(out, pack_bytes(contents), &error)) {
        fprintf(stderr, "klonvara-assetgen: %s\n", error.c_str());
        return 1;
    }
    // The pack is already on disk here, so a failed preview gives exit code 1 but leaves a
    // complete pack behind.
    if (preview && !write_preview(preview, pictures, sounds, contents)) return 1;
    return 0;
}
