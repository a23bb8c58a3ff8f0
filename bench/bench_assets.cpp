// Start-up loading speed: decoding a 15-second stereo Ogg and loading a pack of the game's size,
// each against copying the same bytes.
#include "assets/assets.h"
#include "platform/system.h"
#include "assets_test_pack.h"

#include "bench_support.h"

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

const int32_t ogg_seconds = 15;
const int32_t ogg_rate = 44100;

// A music-like stereo signal: a slow chord, a bass line and a little noise.
std::vector<uint8_t> music_ogg() {
    int32_t frames = ogg_seconds * ogg_rate;
    std::vector<float> signal((size_t)frames * 2);
    uint32_t noise = 1;
    for (int32_t i = 0; i < frames; i++) {
        float t = (float)i / (float)ogg_rate;
        float bass = 0.3f * sinf(6.2831853f * (55.0f + 27.5f * (float)((i / 22050) % 4)) * t);
        float chord = 0.12f * (sinf(6.2831853f * 261.6f * t) + sinf(6.2831853f * 329.6f * t) +
                               sinf(6.2831853f * 392.0f * t));
        noise = noise * 1664525u + 1013904223u;
        float hiss = 0.05f * ((float)(noise >> 8) / 16777216.0f - 0.5f);
        signal[2 * (size_t)i] = bass + chord + hiss;
        signal[2 * (size_t)i + 1] = bass - 0.5f * chord + hiss;
    }
    return encode_ogg(signal, 2, ogg_rate);
}

std::vector<uint8_t> ogg_bytes;
size_t decoded_bytes = 0;

// Decoding the Ogg, against copying as many bytes as the decoder writes.
void run_decode_ogg(benchmark::State& state) {
    std::vector<uint8_t> from(decoded_bytes, 1), to(decoded_bytes);
    bool failed = false;
    time_against_baseline(
        state,
        [&] {
            Sound sound;
            if (!decode_ogg(ogg_bytes.data(), (uint32_t)ogg_bytes.size(), &sound, nullptr)) {
                failed = true;
                return;
            }
            benchmark::DoNotOptimize(sound.samples[0]);
            free_sound_samples(&sound);
        },
        [&] { memcpy(to.data(), from.data(), from.size()); });
    if (failed) state.SkipWithError("the Ogg did not decode");
}

// An image of noisy gradients, so that it compresses like a drawn picture rather than a flat fill.
std::vector<uint8_t> picture(int32_t width, int32_t height, uint32_t seed) {
    std::vector<uint8_t> rgba((size_t)width * height * 4);
    for (int32_t y = 0; y < height; y++) {
        for (int32_t x = 0; x < width; x++) {
            uint8_t* p = &rgba[4 * ((size_t)y * width + x)];
            seed = seed * 1664525u + 1013904223u;
            p[0] = (uint8_t)(x * 255 / width);
            p[1] = (uint8_t)(y * 255 / height);
            p[2] = (uint8_t)(seed >> 28);
            p[3] = (uint8_t)((x + y) % 7 == 0 ? 0 : 255);
        }
    }
    return rgba;
}

// About the generated pack's size: seven icons, two logo images, two music loops and 38 short sounds.
std::vector<uint8_t> game_sized_pack() {
    TestPack pack;
    for (int32_t b = 0; b < 7; b++) pack.images[b].payload = png_payload(picture(64, 64, b + 1), 64, 64);
    for (int32_t b = 7; b < 9; b++) pack.images[b].payload = png_payload(picture(640, 240, b + 1), 640, 240);
    for (int32_t s = 0; s < sound_slot_count; s++) {
        pack.sounds[s].kind = ASSET_KIND_WAVE;
        pack.sounds[s].payload = s < 2 ? simple_wave(2, 4 * 44100 * 4) : simple_wave(1, 2 * 44100 / 4 + 2 * s);
    }
    return pack_file(pack);
}

std::vector<uint8_t> pack_bytes;

// Waves in place (or aligned copies) and every image decoded; no jobs, as the pack has no Ogg.
void run_load_game_sized_pack(benchmark::State& state) {
    std::vector<uint8_t> to(pack_bytes.size());
    time_against_baseline(
        state,
        [] {
            load_asset_pack(pack_bytes.data(), (uint32_t)pack_bytes.size(), nullptr);
            benchmark::DoNotOptimize(bitmap_slots[8].pixels);
            unload_asset_pack();
        },
        [&] { memcpy(to.data(), pack_bytes.data(), pack_bytes.size()); });
}

// The generated pack as the game loads it: waves and images here, Ogg sounds on two workers, until
// the last one is decoded.
AssetPack built_pack;
WorkQueue workers;

void run_load_generated_pack(benchmark::State& state) {
    std::vector<uint8_t> to(built_pack.size);
    time_against_baseline(
        state,
        [] {
            load_asset_pack(built_pack.bytes, built_pack.size, &workers);
            wait_for_queue_idle(&workers);
            benchmark::DoNotOptimize(sound_slots[0].samples);
            unload_asset_pack();
        },
        [&] { memcpy(to.data(), built_pack.bytes, built_pack.size); });
}

// Frames of both music slots (0 and 1 in the generated pack) the first output passes need: one pass mixes up to two write margins
// (1,464 frames) ahead, and the mixer plays a block only once the frames it reads are decoded.
constexpr int32_t first_pass_frames = 2048;

int32_t music_can_start() {
    for (int32_t s = 0; s < 2; s++) {
        if (!__atomic_load_n(&sound_slots[s].samples, __ATOMIC_ACQUIRE)) return 0;
        if (__atomic_load_n(&sound_slots[s].decoding, __ATOMIC_ACQUIRE) == 0) continue;
        if (__atomic_load_n(&sound_slots[s].sample_count, __ATOMIC_ACQUIRE) < first_pass_frames) return 0;
    }
    return 1;
}

// The generated pack as the game loads it, until the title music can start: both arrangements'
// first frames decoded (the title music plays in step with the play music), the rest still decoding.
void run_load_generated_pack_until_the_music_starts(benchmark::State& state) {
    std::vector<uint8_t> to(built_pack.size);
    time_against_baseline(
        state,
        [] {
            load_asset_pack(built_pack.bytes, built_pack.size, &workers);
            while (!music_can_start()) __builtin_ia32_pause();
        },
        [&] { memcpy(to.data(), built_pack.bytes, built_pack.size); }, 1,
        [] {
            wait_for_queue_idle(&workers);
            unload_asset_pack();
        });
    wait_for_queue_idle(&workers);
    unload_asset_pack();
}

}  // namespace

int main(int argc, char** argv) {
    if (!read_benchmark_options(&argc, argv)) return 1;
    ogg_bytes = music_ogg();
    Sound probe;
    if (!decode_ogg(ogg_bytes.data(), (uint32_t)ogg_bytes.size(), &probe, nullptr)) {
        fprintf(stderr, "bench_assets: the benchmark's Ogg did not decode\n");
        return 1;
    }
    decoded_bytes = (size_t)probe.sample_count * probe.channels * 2;
    free_sound_samples(&probe);
    pack_bytes = game_sized_pack();
    std::string generated = std::string(KLONVARA_BINARY_DIR) + "/bin/data/assets.pak";
    char problem[1200];
    int32_t have_generated = read_asset_pack(generated.c_str(), &built_pack, problem, sizeof problem) &&
                             check_asset_pack(built_pack.bytes, built_pack.size, problem, sizeof problem) &&
                             create_work_queue(&workers, 2) == 2;

    benchmark::RegisterBenchmark("decode_ogg_15_seconds_stereo", run_decode_ogg)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("load_game_sized_pack", run_load_game_sized_pack)
        ->Unit(benchmark::kMillisecond);
    if (have_generated) {
        benchmark::RegisterBenchmark("load_generated_pack_2_workers", run_load_generated_pack)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("load_generated_pack_until_the_music_starts", run_load_generated_pack_until_the_music_starts)
            ->Unit(benchmark::kMillisecond);
    }
    RatioReporter reporter;
    run_benchmarks(&reporter);

    double decode = reporter.milliseconds("decode_ogg_15_seconds_stereo");
    printf("\nEach job against copying the same bytes, timed round by round:\n");
    printf("Ogg (%zu bytes, %d s stereo): decoding takes %.4f of its playing time, %.1f x copying its %zu decoded bytes\n",
           ogg_bytes.size(), ogg_seconds, decode / (1000.0 * ogg_seconds), reporter.ratio("decode_ogg_15_seconds_stereo"),
           decoded_bytes);
    printf("Pack of %zu bytes (waves and images): loading takes %.1f x copying it\n", pack_bytes.size(),
           reporter.ratio("load_game_sized_pack"));
    if (have_generated) {
        printf("Generated pack (%u bytes, Ogg on 2 workers): loading until all decoded takes %.1f ms, %.1f x copying it\n",
               (unsigned)built_pack.size, reporter.milliseconds("load_generated_pack_2_workers"),
               reporter.ratio("load_generated_pack_2_workers"));
        printf("Generated pack (Ogg on 2 workers): loading until the title music can start (%d frames of both\n"
               "arrangements decoded) takes %.1f ms, %.1f x copying it\n",
               first_pass_frames, reporter.milliseconds("load_generated_pack_until_the_music_starts"),
               reporter.ratio("load_generated_pack_until_the_music_starts"));
    } else {
        printf("No generated pack at %s: %s\n", generated.c_str(), problem);
    }
    return 0;
}
