// Loading a pack into the slots: waves in place or aligned, images repacked bottom row first, bad
// entries leaving only their own slot empty, and Ogg sounds decoded on real workers.
#include "assets_test_pack.h"
#include "platform/system.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>
#include <time.h>

namespace {

// The job queue of the whole test program: its workers live as long as the process.
WorkQueue* test_queue() {
    static WorkQueue queue;
    static int32_t workers = create_work_queue(&queue, 2);
    EXPECT_EQ(workers, 2);
    return &queue;
}

double seconds_now() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

// Waits, as the mixer looks, for a slot's samples; gives up after a few seconds.
// The samples of a sound once its decoding job has ended (null when it failed).
const int16_t* wait_for_samples(Sound* slot) {
    double give_up = seconds_now() + 10.0;
    while (seconds_now() < give_up) {
        if (!__atomic_load_n(&slot->decoding, __ATOMIC_ACQUIRE)) return __atomic_load_n(&slot->samples, __ATOMIC_ACQUIRE);
        sleep_milliseconds(1);
    }
    return nullptr;
}

// Holds both workers of the test queue until released, so jobs pile up in the ring.
struct WorkerBlock {
    int32_t released = 0;
    int32_t holding = 0;
    static void hold(WorkQueue*, void* data, size_t, void*) {
        WorkerBlock* block = (WorkerBlock*)data;
        __atomic_fetch_add(&block->holding, 1, __ATOMIC_ACQ_REL);
        while (!__atomic_load_n(&block->released, __ATOMIC_ACQUIRE)) sleep_milliseconds(1);
    }
    void start(WorkQueue* queue) {
        push_work(queue, hold, this, 0, nullptr);
        push_work(queue, hold, this, 0, nullptr);
        // A worker that loses the race for the first entry sleeps until the next push wakes it, even
        // with the second entry waiting; a wake-up here stands in for that push.
        double give_up = seconds_now() + 10.0;
        while (__atomic_load_n(&holding, __ATOMIC_ACQUIRE) < 2 && seconds_now() < give_up) {
            release_work_semaphore(queue->semaphore);
            sleep_milliseconds(1);
        }
        ASSERT_EQ(__atomic_load_n(&holding, __ATOMIC_ACQUIRE), 2);
    }
    void release() { __atomic_store_n(&released, 1, __ATOMIC_RELEASE); }
};

struct AssetsLoader : testing::Test {
    void TearDown() override {
        wait_for_queue_idle(test_queue());
        unload_asset_pack();
    }
};

TEST_F(AssetsLoader, AllWavePackLoadsCompletelyWithoutJobs) {
    for (uint32_t gap : {0u, 1u}) {
        SCOPED_TRACE(gap);
        TestPack contents = filled_test_pack();
        contents.gap = gap;
        for (int32_t s = 0; s < sound_slot_count; s++) contents.sounds[s].payload = simple_wave(1 + s % 2, 4 * (s + 1));
        contents.sounds[7].payload = simple_wave(2, 40000);
        std::vector<uint8_t> bytes = pack_file(contents);
        WorkQueue* queue = test_queue();
        uint32_t pushed = queue->pushed_jobs;

        load_asset_pack(bytes.data(), (uint32_t)bytes.size(), queue);
        EXPECT_EQ(queue->pushed_jobs, pushed);
        for (int32_t s = 0; s < sound_slot_count; s++) {
            SCOPED_TRACE(s);
            const Sound& sound = sound_slots[s];
            ASSERT_NE(sound.samples, nullptr);
            EXPECT_EQ(sound.channels, 1 + s % 2);
            EXPECT_EQ(sound.sample_count, s == 7 ? 10000 : 4 * (s + 1) / (2 * (1 + s % 2)));
            // Samples are read as int16 by the mixer: always aligned, in the pack when they lie aligned
            // there, else a copy. Either way they are the wave's own.
            EXPECT_EQ((uintptr_t)sound.samples % 2, 0u);
            AssetEntry entry;
            read_asset_entry(bytes.data(), (uint32_t)bytes.size(), pack_first_sound_position + s, &entry);
            const uint8_t* in_pack = entry.payload + 44;
            bool aligned_in_pack = (uintptr_t)in_pack % 2 == 0;
            EXPECT_EQ((const uint8_t*)sound.samples == in_pack, aligned_in_pack);
            for (int32_t i = 0; i < sound.sample_count * sound.channels; i++) ASSERT_EQ(sound.samples[i], i);
        }
        unload_asset_pack();
    }
}

TEST_F(AssetsLoader, ImagesArePackedAsAARRGGBBBottomRowFirst) {
    // 2 x 2, top row first as a PNG stores it: R, G, B, A bytes per pixel.
    std::vector<uint8_t> rgba = {
        0x11, 0x12, 0x13, 0xF1, 0x21, 0x22, 0x23, 0xF2,   // top row
        0x31, 0x32, 0x33, 0xF3, 0x41, 0x42, 0x43, 0x00,   // bottom row
    };
    TestPack contents = filled_test_pack();
    contents.images[4].payload = png_payload(rgba, 2, 2);
    std::vector<uint8_t> bytes = pack_file(contents);

    load_asset_pack(bytes.data(), (uint32_t)bytes.size(), nullptr);
    const Bitmap& bitmap = bitmap_slots[4];
    ASSERT_NE(bitmap.pixels, nullptr);
    EXPECT_EQ(bitmap.width, 2);
    EXPECT_EQ(bitmap.height, 2);
    const uint32_t expected[4] = {0xF3313233, 0x00414243, 0xF1111213, 0xF2212223};
    for (int32_t i = 0; i < 4; i++) EXPECT_EQ(bitmap.pixels[i], expected[i]) << i;
    for (int32_t b = 0; b < bitmap_slot_count; b++) {
        if (b != 4) {
            EXPECT_EQ(bitmap_slots[b].pixels[0], 0xFF0A141Eu) << b;
        }
    }
}

// Each bad entry empties its own slot only; everything around it loads.
TEST_F(AssetsLoader, BadEntriesLeaveOnlyTheirSlotEmpty) {
    std::vector<uint8_t> mono = wave_format_body(1);
    struct BadSound { int32_t slot; uint8_t kind; std::vector<uint8_t> payload; bool absent; };
    std::vector<BadSound> bad_sounds = {
        {2, ASSET_KIND_WAVE, wave_payload({{"fmt ", mono}, {"data", counting_samples(8), 9}}), false},
        {3, ASSET_KIND_WAVE, wave_payload({{"data", counting_samples(8)}}), false},
        {4, ASSET_KIND_WAVE, simple_wave(1, 0), false},
        {5, ASSET_KIND_WAVE, simple_wave(3, 12), false},
        {6, ASSET_KIND_OGG, {'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0}, false},
        {7, ASSET_KIND_OGG, {}, false},
        {8, ASSET_KIND_WAVE, {}, true},
        {9, 7, simple_wave(1, 8), false},
        {10, ASSET_KIND_WAVE, {}, false},
    };
    TestPack contents = filled_test_pack();
    for (const BadSound& bad : bad_sounds) {
        contents.sounds[bad.slot] = {bad.kind, bad.payload, bad.absent};
    }
    std::vector<uint8_t> not_png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0};
    contents.images[1].payload = not_png;
    contents.images[2].payload = {};
    contents.images[3].absent = true;
    std::vector<uint8_t> png = png_payload(std::vector<uint8_t>(4 * 16, 0xFF), 4, 4);
    contents.images[5].payload.assign(png.begin(), png.begin() + png.size() / 2);   // cut off
    std::vector<uint8_t> bytes = pack_file(contents);

    load_asset_pack(bytes.data(), (uint32_t)bytes.size(), nullptr);
    for (int32_t s = 0; s < sound_slot_count; s++) {
        bool bad = false;
        for (const BadSound& entry : bad_sounds) bad = bad || entry.slot == s;
        EXPECT_EQ(sound_slots[s].samples == nullptr, bad) << "sound slot " << s;
    }
    for (int32_t b = 0; b < bitmap_slot_count; b++) {
        bool bad = b == 1 || b == 2 || b == 3 || b == 5;
        EXPECT_EQ(bitmap_slots[b].pixels == nullptr, bad) << "image slot " << b;
        if (bad) {
            EXPECT_EQ(bitmap_slots[b].width, 0);
        }
    }
}

// A pack that fails its check still never makes the loader read outside it: entries whose offsets
// run past the end are skipped, the rest load.
TEST_F(AssetsLoader, OffsetsPastTheEndAreSkipped) {
    std::vector<uint8_t> bytes = pack_file(filled_test_pack());
    uint32_t cut = pack_offset(bytes, pack_first_sound_position + 30) + 3;
    bytes.resize(cut);
    std::vector<uint8_t> exact(bytes.begin(), bytes.end());
    load_asset_pack(exact.data(), (uint32_t)exact.size(), nullptr);
    for (int32_t s = 0; s < sound_slot_count; s++) EXPECT_EQ(sound_slots[s].samples != nullptr, s < 30) << s;
    for (int32_t b = 0; b < bitmap_slot_count; b++) EXPECT_NE(bitmap_slots[b].pixels, nullptr) << b;
}

TEST_F(AssetsLoader, OggIsDecodedOnTheWorkersIntoItsSlot) {
    TestPack contents = filled_test_pack();
    contents.sounds[0] = {ASSET_KIND_OGG, ogg_payload(2, 4410), false};
    contents.sounds[1] = {ASSET_KIND_OGG, ogg_payload(1, 2000, 22050), false};
    std::vector<uint8_t> bytes = pack_file(contents);
    WorkQueue* queue = test_queue();
    WorkerBlock block;
    block.start(queue);
    uint32_t pushed = queue->pushed_jobs;

    load_asset_pack(bytes.data(), (uint32_t)bytes.size(), queue);
    // The loader does not wait: with both workers busy the sounds are still to come.
    EXPECT_EQ(queue->pushed_jobs, pushed + 2);
    EXPECT_EQ(__atomic_load_n(&sound_slots[0].samples, __ATOMIC_ACQUIRE), nullptr);
    EXPECT_NE(sound_slots[2].samples, nullptr);
    block.release();

    struct { int32_t slot; int32_t channels; int32_t frames; } expected[] = {{0, 2, 4410}, {1, 1, 2000}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.slot);
        const int16_t* samples = wait_for_samples(&sound_slots[e.slot]);
        ASSERT_NE(samples, nullptr);
        EXPECT_EQ(sound_slots[e.slot].channels, e.channels);
        EXPECT_EQ(sound_slots[e.slot].sample_count, e.frames);
        Sound direct;
        AssetEntry entry;
        read_asset_entry(bytes.data(), (uint32_t)bytes.size(), pack_first_sound_position + e.slot, &entry);
        ASSERT_EQ(decode_ogg(entry.payload, entry.length, &direct, nullptr), 1);
        EXPECT_EQ(memcmp(samples, direct.samples, (size_t)e.frames * e.channels * 2), 0);
        free_sound_samples(&direct);
    }
}

// A pack of 40 Ogg sounds pushed while both workers are busy has every one decoded (push_work would
// run any that did not fit the ring on the loading thread).
TEST_F(AssetsLoader, MoreOggSoundsThanTheRingHoldsAreAllDecoded) {
    TestPack contents = filled_test_pack();
    std::vector<uint8_t> ogg = ogg_payload(1, 500);
    for (TestEntry& sound : contents.sounds) sound = {ASSET_KIND_OGG, ogg, false};
    std::vector<uint8_t> bytes = pack_file(contents);
    WorkQueue* queue = test_queue();
    WorkerBlock block;
    block.start(queue);

    load_asset_pack(bytes.data(), (uint32_t)bytes.size(), queue);
    block.release();
    for (int32_t s = 0; s < sound_slot_count; s++) {
        SCOPED_TRACE(s);
        ASSERT_NE(wait_for_samples(&sound_slots[s]), nullptr);
        EXPECT_EQ(sound_slots[s].sample_count, 500);
        EXPECT_EQ(sound_slots[s].channels, 1);
    }
}

// The Ogg sounds share the pack's decode budget in slot order: the one that would take the total
// past it stays empty, later ones that still fit load, and waves take nothing from it.
TEST_F(AssetsLoader, OggSoundsPastThePacksDecodeBudgetStayEmpty) {
    const std::vector<uint8_t> oggs[] = {ogg_payload(2, 4410), ogg_payload(1, 2000), ogg_payload(1, 20000),
                                         ogg_payload(1, 500)};
    uint64_t cost[4];
    for (int32_t i = 0; i < 4; i++) {
        OggVorbisLayout layout;
        ASSERT_EQ(check_ogg_vorbis(oggs[i].data(), (uint32_t)oggs[i].size(), &layout, nullptr, 0), 1);
        cost[i] = (uint64_t)layout.most_frames * layout.channels * 2;
    }
    ASSERT_GT(cost[2], cost[3] + 2);
    TestPack contents = filled_test_pack();
    for (int32_t i = 0; i < 4; i++) contents.sounds[2 * i] = {ASSET_KIND_OGG, oggs[i], false};
    std::vector<uint8_t> bytes = pack_file(contents);
    struct Case {
        const char* what;
        uint64_t budget;
        bool loads[4];
    };
    const Case cases[] = {
        {"all fit exactly", cost[0] + cost[1] + cost[2] + cost[3], {true, true, true, true}},
        {"the third does not fit, the fourth does", cost[0] + cost[1] + cost[3] + 1, {true, true, false, true}},
        {"a byte short of the first", cost[0] - 1, {false, true, false, true}},
        {"nothing", 0, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load_asset_pack(bytes.data(), (uint32_t)bytes.size(), test_queue(), c.budget);
        wait_for_queue_idle(test_queue());
        for (int32_t s = 0; s < sound_slot_count; s++) {
            bool ogg = s % 2 == 0 && s < 8;
            EXPECT_EQ(sound_slots[s].samples != nullptr, ogg ? c.loads[s / 2] : true) << s;
        }
        unload_asset_pack();
    }
}

// A sound decoded on a worker is published in pieces while the worker goes on: whatever part of it a
// reader finds at any moment is already the whole decode's, frame for frame, and the count only grows.
TEST_F(AssetsLoader, OggPublishedInPiecesHoldsTheWholeDecodesFrames) {
    std::vector<float> music((size_t)44100 * 6 * 2);
    uint32_t state = 12345;
    for (size_t i = 0; i < music.size(); i++) {
        float tone = sinf((float)(i / 2) * (i % 2 ? 0.031f : 0.047f));
        music[i] = 0.5f * tone + 0.2f * ((float)(xorshift_next(&state) >> 8) / 16777216.0f - 0.5f);
    }
    std::vector<uint8_t> ogg = encode_ogg(music, 2, 44100);
    ASSERT_FALSE(ogg.empty());
    Sound whole;
    ASSERT_EQ(decode_ogg(ogg.data(), (uint32_t)ogg.size(), &whole, nullptr), 1);

    TestPack contents = filled_test_pack();
    contents.sounds[0] = {ASSET_KIND_OGG, ogg, false};
    std::vector<uint8_t> bytes = pack_file(contents);
    load_asset_pack(bytes.data(), (uint32_t)bytes.size(), test_queue());
    Sound* slot = &sound_slots[0];
    int32_t last_count = 0, pieces_seen = 0;
    double give_up = seconds_now() + 20.0;
    for (int32_t decoding = 1; decoding && seconds_now() < give_up;) {
        decoding = __atomic_load_n(&slot->decoding, __ATOMIC_ACQUIRE);
        const int16_t* samples = __atomic_load_n(&slot->samples, __ATOMIC_ACQUIRE);
        int32_t count = samples ? __atomic_load_n(&slot->sample_count, __ATOMIC_ACQUIRE) : 0;
        ASSERT_GE(count, last_count);
        ASSERT_LE(count, whole.sample_count);
        if (count == last_count) continue;
        ASSERT_EQ(slot->channels, 2);
        ASSERT_EQ(memcmp(samples, whole.samples, (size_t)count * 2 * sizeof(int16_t)), 0) << count << " frames";
        pieces_seen += count < whole.sample_count;
        last_count = count;
    }
    EXPECT_EQ(__atomic_load_n(&slot->decoding, __ATOMIC_ACQUIRE), 0);
    EXPECT_EQ(slot->sample_count, whole.sample_count);
    // How many parts were seen before the whole depends on the threads' timing; the frames never do.
    RecordProperty("pieces_seen", pieces_seen);
    free_sound_samples(&whole);
}

void idle_job(WorkQueue*, void*, size_t, void*) {}

// On a queue without workers, served between frames as the page serves its own, each Ogg decodes a
// slice at a time, the two decodes taking turns: after every job what each slot shows is the whole
// decode's, frame for frame, and at the end all of it. With the ring full when the loader pushes, a
// decode runs whole there and then, without a slice nested in another.
TEST_F(AssetsLoader, OggOnQueueWithoutWorkersDecodesInSlicesToTheWholeDecodesFrames) {
    struct Music { int32_t slot, channels, seconds; };
    const Music musics[] = {{0, 2, 4}, {2, 1, 3}};
    std::vector<uint8_t> oggs[2];
    Sound wholes[2];
    TestPack contents = filled_test_pack();
    for (int32_t m = 0; m < 2; m++) {
        std::vector<float> music((size_t)44100 * musics[m].seconds * musics[m].channels);
        uint32_t state = 777u + (uint32_t)m;
        for (size_t i = 0; i < music.size(); i++) {
            float tone = sinf((float)i * (0.021f + 0.013f * (float)m));
            music[i] = 0.5f * tone + 0.2f * ((float)(xorshift_next(&state) >> 8) / 16777216.0f - 0.5f);
        }
        oggs[m] = encode_ogg(music, musics[m].channels, 44100);
        ASSERT_FALSE(oggs[m].empty());
        ASSERT_EQ(decode_ogg(oggs[m].data(), (uint32_t)oggs[m].size(), &wholes[m], nullptr), 1);
        contents.sounds[musics[m].slot] = {ASSET_KIND_OGG, oggs[m], false};
    }
    std::vector<uint8_t> bytes = pack_file(contents);

    struct Case { const char* what; uint32_t pending_before; bool sliced; };
    const Case cases[] = {
        {"an empty ring", 0, true},
        {"a full ring", work_queue_entries - 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkQueue queue;
        memset(&queue, 0, sizeof queue);
        for (uint32_t i = 0; i < c.pending_before; i++) push_work(&queue, idle_job, nullptr, 0, nullptr);
        load_asset_pack(bytes.data(), (uint32_t)bytes.size(), &queue);
        int32_t decode_jobs = 0;
        for (int32_t ran = 1; ran;) {
            for (int32_t m = 0; m < 2; m++) {
                const Sound& slot = sound_slots[musics[m].slot];
                int32_t count = slot.samples ? slot.sample_count : 0;
                ASSERT_LE(count, wholes[m].sample_count);
                if (count == 0) continue;
                ASSERT_EQ(slot.channels, musics[m].channels);
                ASSERT_EQ(memcmp(slot.samples, wholes[m].samples, (size_t)count * musics[m].channels * sizeof(int16_t)), 0)
                    << count << " frames of slot " << musics[m].slot;
            }
            uint32_t before = queue.read_index;
            ran = run_next_job(&queue);
            decode_jobs += ran && queue.entries[before].job == decode_ogg_job;
        }
        for (int32_t m = 0; m < 2; m++) {
            EXPECT_EQ(sound_slots[musics[m].slot].decoding, 0);
            EXPECT_EQ(sound_slots[musics[m].slot].sample_count, wholes[m].sample_count);
        }
        // About a second a slice: at least one job per second of each sound, and one more at most.
        if (c.sliced) {
            EXPECT_GE(decode_jobs, musics[0].seconds + musics[1].seconds);
            EXPECT_LE(decode_jobs, musics[0].seconds + musics[1].seconds + 2);
        } else {
            EXPECT_EQ(decode_jobs, 0) << "both decodes ran while the loader pushed them";
        }
        EXPECT_EQ(queue.finished_jobs, queue.pushed_jobs);
        unload_asset_pack();
    }
    for (Sound& whole : wholes) free_sound_samples(&whole);
}

TEST(AssetsDecoders, OggAndPngFailuresLeaveNothing) {
    std::vector<uint8_t> ogg = ogg_payload(2, 1000, 32000);
    Sound sound;
    int32_t rate = 0;
    ASSERT_EQ(decode_ogg(ogg.data(), (uint32_t)ogg.size(), &sound, &rate), 1);
    EXPECT_EQ(rate, 32000);
    EXPECT_EQ(sound.sample_count, 1000);
    free_sound_samples(&sound);
    EXPECT_EQ(sound.samples, nullptr);

    std::vector<uint8_t> cut(ogg.begin(), ogg.begin() + 60);
    EXPECT_EQ(decode_ogg(cut.data(), (uint32_t)cut.size(), &sound, &rate), 0);
    EXPECT_EQ(sound.samples, nullptr);
    EXPECT_EQ(sound.sample_count, 0);
    // The mixer plays mono and stereo only.
    std::vector<uint8_t> three = ogg_payload(3, 1000);
    ASSERT_FALSE(three.empty());
    EXPECT_EQ(decode_ogg(three.data(), (uint32_t)three.size(), &sound, &rate), 0);

    Bitmap bitmap;
    EXPECT_EQ(decode_png(ogg.data(), (uint32_t)ogg.size(), &bitmap), 0);
    EXPECT_EQ(bitmap.pixels, nullptr);
    EXPECT_EQ(bitmap.width, 0);
}

}  // namespace
