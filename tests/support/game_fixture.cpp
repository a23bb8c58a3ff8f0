// Game tests' fixture: the test pack, the game reset and scripted frames.
#include "platform/game_files.h"
#include "support/game_fixture.h"

#include "support/file_bytes.h"
#include "support/frame_check.h"
#include "support/scratch_folder.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

// Game tests run the real game against a pack built in memory from generated tones and tiny
// images, and written once per process to a scratch folder. reset_game points the game's files at
// that folder and clears the state kept between frames; run_frame then feeds scripted input
// through the game's entry point. GameTest joins these steps: frame buffer, reset, then one frame
// for start-up. The voice helpers inspect the shared pool between frames, so tests can count the
// sounds a step started.
static void put_u32(std::vector<uint8_t>* out, uint32_t value) {
    // The lowest byte goes first: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; i++) out->push_back((uint8_t)(value >> (8 * i)));
}

static void put_u16(std::vector<uint8_t>* out, uint16_t value) {
    out->push_back((uint8_t)value);
    out->push_back((uint8_t)(value >> 8));
}

// A mono 16-bit wave of frames samples: a quiet tone whose pitch depends on the slot.
static std::vector<uint8_t> test_wave(int32_t slot, int32_t frames) {
    std::vector<uint8_t> wave;
    const char* riff = "RIFF";
    wave.insert(wave.end(), riff, riff + 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make 36, plus 2 per sample. With 441 samples it is 918, in a wave of 926
    // bytes.
    put_u32(&wave, (uint32_t)(36 + 2 * frames));
    const char* head = "WAVEfmt ";
    wave.insert(wave.end(), head, head + 8);
    // The format chunk is 16 bytes in fixed order: PCM, one channel, sample rate, bytes per
    // second, bytes per sample frame, bits per sample.
    put_u32(&wave, 16);
    put_u16(&wave, 1);
    put_u16(&wave, 1);
    put_u32(&wave, 44100);
    put_u32(&wave, 44100 * 2);
    put_u16(&wave, 2);
    put_u16(&wave, 16);
    const char* data = "data";
    wave.insert(wave.end(), data, data + 4);
    put_u32(&wave, (uint32_t)(2 * frames));
    for (int32_t i = 0; i < frames; i++) {
        // Slot 0 advances 0.05 radians per sample, about 351 Hz at 44100 samples a second, and
        // slot 1 twice that. Going through int16_t keeps negative samples in two's complement.
        put_u16(&wave, (uint16_t)(int16_t)(2000 * sinf((float)i * 0.05f * (float)(slot + 1))));
    }
    return wave;
}

// Receives the encoded bytes from stb_image_write; context is the vector test_image passed in.
// Appending keeps the result right however many pieces arrive.
static void append_png(void* context, void* bytes, int size) {
    std::vector<uint8_t>* out = (std::vector<uint8_t>*)context;
    out->insert(out->end(), (uint8_t*)bytes, (uint8_t*)bytes + size);
}

// A 4 x 4 image in a colour of its own.
static std::vector<uint8_t> test_image(int32_t slot) {
    uint8_t rgba[4 * 4 * 4];
    for (int32_t i = 0; i < 16; i++) {
        // Red wraps after slot 6 (slot 7 gives 280 - 256 = 24), but green drops by 20 per slot and
        // still tells the images apart.
        rgba[4 * i + 0] = (uint8_t)(40 * slot);
        rgba[4 * i + 1] = (uint8_t)(255 - 20 * slot);
        rgba[4 * i + 2] = (uint8_t)(i * 16);
        rgba[4 * i + 3] = 255;
    }
    std::vector<uint8_t> png;
    stbi_write_png_to_func(append_png, &png, 4, 4, 4, rgba, 16);
    return png;
}

// Lays out the pack as a table followed by the entries, images first and then sounds, both in slot
// order. The table starts as zeros and is filled in as each entry's offset becomes known.
static std::vector<uint8_t> test_pack() {
    std::vector<std::vector<uint8_t>> entries;
    for (int32_t b = 0; b < bitmap_slot_count; b++) {
        // Each entry opens with a kind byte ahead of its data: 0 for these images, ASSET_KIND_WAVE
        // for the sounds below.
        std::vector<uint8_t> entry = {0};
        std::vector<uint8_t> png = test_image(b);
        entry.insert(entry.end(), png.begin(), png.end());
        entries.push_back(entry);
    }
    for (int32_t s = 0; s < sound_slot_count; s++) {
        std::vector<uint8_t> entry = {ASSET_KIND_WAVE};
        // Slots 0 and 1 last a tenth of a second, the others a hundredth.
        std::vector<uint8_t> wave = test_wave(s, s <= 1 ? 4410 : 441);
        entry.insert(entry.end(), wave.begin(), wave.end());
        entries.push_back(entry);
    }
    std::vector<uint8_t> pack(pack_table_bytes, 0);
    memcpy(pack.data(), pack_magic, 4);
    for (int i = 0; i < 4; i++) pack[4 + i] = (uint8_t)(pack_format_version >> (8 * i));
    for (size_t e = 0; e < entries.size(); e++) {
        uint32_t offset = (uint32_t)pack.size();
        // The offset is taken before the entry is appended, so the first one equals
        // pack_table_bytes. Sound s lands in the table word bitmap_slot_count + s after the first
        // image's.
        for (int i = 0; i < 4; i++) pack[4 * (pack_first_image_position + e) + i] = (uint8_t)(offset >> (8 * i));
        pack.insert(pack.end(), entries[e].begin(), entries[e].end());
    }
    uint32_t end = (uint32_t)pack.size();
    // Entries are written with start offsets only, so this word marks where the last one stops.
    for (int i = 0; i < 4; i++) pack[4 * pack_end_position + i] = (uint8_t)(end >> (8 * i));
    return pack;
}

// Every test process makes its own folder, removed with everything in it when the process ends.
const std::string& test_game_folder() {
    static std::string folder;  // with a closing separator
    static ScratchFolder* made = nullptr;
    if (made) return folder;
    made = new ScratchFolder("game_test");
    if (made->path.empty()) {
        delete made;
        // With made null again, the next call retries instead of returning the empty folder for
        // good.
        made = nullptr;
        return folder;
    }
    mkdir(made->at("data").c_str(), 0777);
    if (!write_file_bytes(made->at("data/assets.pak"), test_pack())) ADD_FAILURE() << "cannot write the test pack";
    folder = made->at("");
    atexit([] { delete made; });
    return folder;
}

void reset_game(uint32_t seed) {
    const std::string& folder = test_game_folder();
    set_portable_game_files(&game_files, folder.c_str());
    // The results are ignored because a file that is already missing is the wanted state.
    remove((folder + "data/save.klv").c_str());
    remove((folder + "data/save.klv.new").c_str());
    remove((folder + "config.txt").c_str());

    // No voice plays a slot once the pool is cleared, and the test pack has no Ogg jobs to wait for.
    memset(voice_pool, 0, sizeof voice_pool);
    if (asset_pack.bytes) {
        unload_asset_pack();
        free_asset_pack(&asset_pack);
    }
    memset(&game, 0, sizeof game);
    memset(voice_pool, 0, sizeof voice_pool);
    free_voices = nullptr;
    next_fresh_voice = 0;
    reserved_voices = 0;
    listener = nullptr;
    shake_offset = Vec2{0, 0};
    running = 1;
    total_time = 0;
    lock_fps = 1;
    mouse_sensitivity = 1.0f;
    pause_on_focus_loss = 0;
    music_volume = 1.0f;
    sound_volume = 1.0f;
    game_paused = 0;
    for (float& gain : voice_group_gains) gain = 1.0f;
    random_state = seed;
    save_file_writes = 1;
}

void run_frame(GameInput* input, float dt, int32_t dx, int32_t dy, const char* events) {
    begin_input_frame(input);
    // An unknown event fails the test, but the frame still runs.
    if (!apply_input_events(input, events)) ADD_FAILURE() << "unknown event in " << events;
    input->mouse_dx = dx;
    input->mouse_dy = dy;
    game_update_and_render(input, dt);
    add_frame_time(dt);
}

void clear_one_shots() {
    for (int32_t i = reserved_voices; i < voice_count; i++) memset(&voice_pool[i], 0, sizeof voice_pool[i]);
    // The free list and the fresh index are reset along with the voices, so neither refers to what
    // was just zeroed.
    free_voices = nullptr;
    next_fresh_voice = reserved_voices;
}

std::vector<PlayingSound*> voices_playing(int32_t first_slot, int32_t slot_count) {
    std::vector<PlayingSound*> voices;
    for (int32_t i = reserved_voices; i < voice_count; i++) {
        if (!voice_pool[i].active) continue;
        // The slot range is half-open: first_slot 5 with slot_count 3 matches slots 5, 6 and 7.
        for (int32_t s = first_slot; s < first_slot + slot_count; s++) {
            if (voice_pool[i].sound == &sound_slots[s]) voices.push_back(&voice_pool[i]);
        }
    }
    return voices;
}

int32_t sounds_playing(int32_t first_slot, int32_t slot_count) {
    return (int32_t)voices_playing(first_slot, slot_count).size();
}

// Works on the caller's state rather than random_state, so predicting a draw does not use one up.
uint32_t predicted_next(uint32_t* state) {
    return xorshift_next(state);
}

float predicted_unit(uint32_t* state) {
    return unit_from_random(xorshift_next(state));
}

void GameTest::SetUp() {
    // The frame comes first because run_frame already renders into back_buffer.
    use_test_frame(320, 180, 0);
    reset_game(1);
    run_frame(&input, 1.0f / 60);
}

void GameTest::TearDown() {
    if (HasFailure()) save_frame_picture(::testing::UnitTest::GetInstance()->current_test_info()->name());
}

void GameTest::start_playing(GameMode mode) {
    choose_mode(mode);
    // The limit of 200 frames, about 3.3 seconds of game time, turns an intro that never ends into
    // a failed assertion instead of a hang. Those assertions return from this method only, not
    // from the calling test.
    for (int32_t i = 0; i < 200 && game.transition_time > 0; i++) run_frame(&input, 1.0f / 60);
    ASSERT_FALSE(game.on_title);
    ASSERT_LE(game.transition_time, 0);
}
