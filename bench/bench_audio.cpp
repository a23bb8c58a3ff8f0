// Mixing speed: one second of output with all 48 voices playing, against plain buffer work of the same size.
#include "audio/audio.h"

#include "bench_support.h"

#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// The output loop's blocks with short mixing times: a long pass of about 15 ms, then a short one.
const int32_t block_frames[2] = {661, 74};
const int32_t frames_per_second = 44100;

std::vector<int16_t> stereo_music, mono_blip;
Sound music_sound, blip_sound;
float listener_x = 0;
float emitter_x[voice_count];

void start_all_voices() {
    if (stereo_music.empty()) {
        stereo_music.resize(2 * 88200);
        mono_blip.resize(30000);
        uint32_t noise = 1;
        for (int16_t& v : stereo_music) v = (int16_t)((noise = noise * 1664525u + 1013904223u) >> 17);
        for (int16_t& v : mono_blip) v = (int16_t)((noise = noise * 1664525u + 1013904223u) >> 17);
        music_sound = {88200, 2, stereo_music.data(), 0};
        blip_sound = {30000, 1, mono_blip.data(), 0};
    }
    memset(voice_pool, 0, sizeof voice_pool);
    free_voices = nullptr;
    next_fresh_voice = 0;
    reserved_voices = 0;
    listener = &listener_x;
    for (int32_t i = 0; i < voice_count; i++) {
        PlayingSound* voice = play_sound(i % 2 ? &blip_sound : &music_sound, 1);
        voice->speed = 0.9f + 0.2f * (float)i / voice_count;
        voice->volume = voice->target_volume = 0.3f + 0.01f * (float)i;
        if (i % 3 == 0) {
            emitter_x[i] = -80.0f + 3.5f * (float)i;
            voice->pan_source = &emitter_x[i];
        }
    }
}

// One second of mixing, all 48 voices audible, in the loop's block sizes.
void mix_one_second(SoundOutput* output) {
    for (int32_t done = 0, b = 0; done < frames_per_second; b ^= 1) {
        int32_t frames = block_frames[b];
        if (frames > frames_per_second - done) frames = frames_per_second - done;
        output->frames_to_mix = frames;
        memset(output->mix_buffer, 0, (size_t)frames * 4);
        mix_sounds(output);
        done += frames;
    }
    benchmark::DoNotOptimize(output->mix_buffer[0]);
}

// The same blocks with only the loop's own buffer work: zeroing the mix buffer and copying it out.
void copy_one_second(SoundOutput* output) {
    static uint8_t ring[sound_ring_bytes];
    uint32_t at = 0;
    for (int32_t done = 0, b = 0; done < frames_per_second; b ^= 1) {
        int32_t frames = block_frames[b];
        if (frames > frames_per_second - done) frames = frames_per_second - done;
        memset(output->mix_buffer, 0, (size_t)frames * 4);
        benchmark::ClobberMemory();
        memcpy(ring + at, output->mix_buffer, (size_t)frames * 4);
        at = (at + (uint32_t)frames * 4) % (uint32_t)(sound_ring_bytes - 4 * 661);
        done += frames;
    }
    benchmark::DoNotOptimize(ring[0]);
}

void run_mix(benchmark::State& state) {
    start_all_voices();
    static SoundOutput output, copy_output;
    init_sound_output(&output);
    init_sound_output(&copy_output);
    time_against_baseline(state, [] { mix_one_second(&output); }, [] { copy_one_second(&copy_output); });
}

// A second on the wide-lane mixer path given as the argument against the same second on the plain
// path (the frame-by-frame rule), the voices playing on from one second to the next.
void run_mix_against_plain(benchmark::State& state) {
    start_all_voices();
    static SoundOutput output;
    init_sound_output(&output);
    int32_t chosen = mix_path;
    int32_t wide = (int32_t)state.range(0);
    time_against_baseline(
        state,
        [wide] {
            mix_path = wide;
            mix_one_second(&output);
        },
        [] {
            mix_path = MIX_PLAIN;
            mix_one_second(&output);
        });
    mix_path = chosen;
}

// The whole output loop (plan, zero, mix, copy) over the simulated device for one second.
void run_output_loop(benchmark::State& state) {
    start_all_voices();
    static SoundOutput output, copy_output;
    init_sound_output(&output);
    init_sound_output(&copy_output);
    static SimulatedSoundDevice sim;
    static SoundDevice device;
    open_simulated_sound_device(&sim, &device);
    time_against_baseline(state, [] { run_simulated_sound_output(&sim, &output, &device, frames_per_second, nullptr); },
                          [] { copy_one_second(&copy_output); });
}

}  // namespace

int main(int argc, char** argv) {
    if (!read_benchmark_options(&argc, argv)) return 1;
    benchmark::RegisterBenchmark("mix_one_second_48_voices", run_mix)->Unit(benchmark::kMillisecond);
    if (mix_path_available(MIX_SSE2)) {
        benchmark::RegisterBenchmark("mix_one_second_48_voices_sse2_vs_plain", run_mix_against_plain)
            ->Arg(MIX_SSE2)
            ->Unit(benchmark::kMillisecond);
    }
    if (mix_path_available(MIX_AVX2)) {
        benchmark::RegisterBenchmark("mix_one_second_48_voices_avx2_vs_plain", run_mix_against_plain)
            ->Arg(MIX_AVX2)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("output_loop_one_second_48_voices", run_output_loop)
        ->Unit(benchmark::kMillisecond);
    RatioReporter reporter;
    run_benchmarks(&reporter);
    double mix = reporter.milliseconds("mix_one_second_48_voices");
    double loop = reporter.milliseconds("output_loop_one_second_48_voices");
    if (mix > 0) {
        printf("mixing 1 s with 48 voices: %.3f ms = %.4f of real time, %.1f x the plain buffer work (timed round by round)\n",
               mix, mix / 1000.0, reporter.ratio("mix_one_second_48_voices"));
    }
    const char* wide_runs[2] = {"mix_one_second_48_voices_sse2_vs_plain/1", "mix_one_second_48_voices_avx2_vs_plain/2"};
    for (const char* run : wide_runs) {
        double wide = reporter.milliseconds(run);
        if (wide > 0) {
            printf("%s: %.3f ms = %.4f of real time, %.3f x the plain path (timed round by round)\n", run, wide,
                   wide / 1000.0, reporter.ratio(run));
        }
    }
    if (loop > 0) {
        printf("whole output loop for 1 s: %.3f ms = %.4f of real time, %.1f x the plain buffer work\n", loop,
               loop / 1000.0, reporter.ratio("output_loop_one_second_48_voices"));
    }
    return 0;
}
