// Mixing speed: one second of output with all 48 voices playing, against plain buffer work of the same size.
#include "audio/audio.h"

#include "bench_support.h"

#include <algorithm>
#include <chrono>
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
        music_sound = {88200, 2, stereo_music.data()};
        blip_sound = {30000, 1, mono_blip.data()};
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

// On the mixer path chosen at start-up.
void mix_one_second(benchmark::State& state) {
    start_all_voices();
    SoundOutput output;
    init_sound_output(&output);
    for (auto _ : state) mix_one_second(&output);
}

// A second on the wide-lane path given as the argument against the same second on the plain path,
// the two timed back to back in every round, the order flipping from round to round. The time is
// the wide path's; x_plain is the median of the rounds' ratios to the plain path.
void mix_one_second_against_plain(benchmark::State& state) {
    int32_t chosen = mix_path;
    SoundOutput output;
    init_sound_output(&output);
    std::vector<double> ratios;
    for (auto _ : state) {
        double seconds[2] = {0, 0};   // plain, wide
        for (int32_t pass = 0; pass < 2; pass++) {
            int32_t wide = (pass + (int32_t)ratios.size()) & 1;
            mix_path = wide ? (int32_t)state.range(0) : MIX_PLAIN;
            start_all_voices();
            auto start = std::chrono::steady_clock::now();
            mix_one_second(&output);
            seconds[wide] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        state.SetIterationTime(seconds[1]);
        ratios.push_back(seconds[1] / seconds[0]);
    }
    mix_path = chosen;
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    state.counters["x_plain"] = ratios[ratios.size() / 2];
}

// The same blocks with only the loop's own buffer work: zeroing the mix buffer and copying it out.
void copy_one_second(benchmark::State& state) {
    SoundOutput output;
    init_sound_output(&output);
    static uint8_t ring[sound_ring_bytes];
    for (auto _ : state) {
        uint32_t at = 0;
        for (int32_t done = 0, b = 0; done < frames_per_second; b ^= 1) {
            int32_t frames = block_frames[b];
            if (frames > frames_per_second - done) frames = frames_per_second - done;
            memset(output.mix_buffer, 0, (size_t)frames * 4);
            benchmark::ClobberMemory();
            memcpy(ring + at, output.mix_buffer, (size_t)frames * 4);
            at = (at + (uint32_t)frames * 4) % (uint32_t)(sound_ring_bytes - 4 * 661);
            done += frames;
        }
        benchmark::DoNotOptimize(ring[0]);
    }
}

// The whole output loop (plan, zero, mix, copy) over the simulated device for one second.
void output_loop_one_second(benchmark::State& state) {
    start_all_voices();
    SoundOutput output;
    init_sound_output(&output);
    static SimulatedSoundDevice sim;
    SoundDevice device;
    open_simulated_sound_device(&sim, &device);
    for (auto _ : state) run_simulated_sound_output(&sim, &output, &device, frames_per_second, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("copy_one_second", copy_one_second)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("mix_one_second_48_voices", mix_one_second)->Unit(benchmark::kMillisecond);
    if (mix_path_available(MIX_SSE2)) {
        benchmark::RegisterBenchmark("mix_one_second_48_voices_sse2", mix_one_second_against_plain)
            ->Arg(MIX_SSE2)->Unit(benchmark::kMillisecond)->UseManualTime();
    }
    if (mix_path_available(MIX_AVX2)) {
        benchmark::RegisterBenchmark("mix_one_second_48_voices_avx2", mix_one_second_against_plain)
            ->Arg(MIX_AVX2)->Unit(benchmark::kMillisecond)->UseManualTime();
    }
    benchmark::RegisterBenchmark("output_loop_one_second_48_voices", output_loop_one_second)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double copy = reporter.milliseconds("copy_one_second");
    double mix = reporter.milliseconds("mix_one_second_48_voices");
    double loop = reporter.milliseconds("output_loop_one_second_48_voices");
    if (copy > 0 && mix > 0) {
        printf("mixing 1 s with 48 voices: %.3f ms = %.4f of real time, %.1f x the plain buffer work\n",
               mix, mix / 1000.0, mix / copy);
    }
    const char* wide_runs[2] = {"mix_one_second_48_voices_sse2/1/manual_time", "mix_one_second_48_voices_avx2/2/manual_time"};
    for (const char* run : wide_runs) {
        double wide = reporter.milliseconds(run);
        if (wide > 0) printf("%s: %.4f of real time (x_plain: its time over the plain path's)\n", run, wide / 1000.0);
    }
    if (loop > 0) printf("whole output loop for 1 s: %.3f ms = %.4f of real time\n", loop, loop / 1000.0);
    benchmark::Shutdown();
    return 0;
}
