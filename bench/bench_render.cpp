// Renderer speed at full-HD and 4K: each frame-sized drawing job as a ratio to a plain memset of the same buffer.
#include "render/render.h"

#include "bench_screen.h"
#include "bench_support.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

std::vector<uint32_t> image_pixels(64 * 64);

// Half the view in world units: a rectangle of this half size covers the whole buffer.
Vec2 half_view() {
    float s = view_scale();
    return Vec2{(float)back_buffer.width * 0.5f / s, (float)back_buffer.height * 0.5f / s};
}

// The job at r, timed round by round against a memset of the whole buffer.
template <class Job>
void against_memset(benchmark::State& state, const Resolution& r, Job&& job, int32_t reps = 1) {
    use_resolution(r);
    time_against_baseline(state, job, memset_back_buffer, reps);
}

void run_clear(benchmark::State& state, const Resolution& r) {
    against_memset(state, r, [] { fill_pixel_rect(0, 0, back_buffer.width, back_buffer.height, 0x101020); });
}

// The play screen's background: the arena between the walls at rest, over the whole height.
void run_arena_fill(benchmark::State& state, const Resolution& r) {
    against_memset(state, r, [] { draw_rect(Vec2{0, 0}, Vec2{85, 60}, 0x781D27); });
}

void run_rect_alpha(benchmark::State& state, const Resolution& r) {
    use_resolution(r);
    Vec2 half = half_view();
    against_memset(state, r, [half] { draw_rect_alpha(Vec2{0, 0}, Vec2{half.x + 1, half.y + 1}, 0x204080, 0.5f); });
}

void run_corner_pieces(benchmark::State& state, const Resolution& r) {
    against_memset(state, r, [] {
        draw_rotated_rect(Vec2{-120, 70}, Vec2{60, 40}, 45, 0x304080);
        draw_rotated_rect(Vec2{120, -70}, Vec2{60, 40}, 45, 0x804030);
    });
}

// 1024 particles of the sizes a brick's splinters have, spread over the arena, half transparent.
void run_particles(benchmark::State& state, const Resolution& r) {
    against_memset(state, r, [] {
        uint32_t seed = 7;
        for (int32_t i = 0; i < 1024; i++) {
            float u[5];
            for (float& v : u) v = (float)((seed = seed * 1664525u + 1013904223u) >> 8) / 16777216.0f;
            draw_rotated_rect_alpha(Vec2{170 * u[0] - 85, 90 * u[1] - 45}, Vec2{0.5f + 1.5f * u[2], 0.5f + 1.5f * u[2]},
                                    360 * u[3], 0xC25B17 + (uint32_t)(i & 0x3f), 0.2f + 0.8f * u[4]);
        }
    });
}

void run_icon(benchmark::State& state, const Resolution& r) {
    const Bitmap image = {image_pixels.data(), 64, 64};
    against_memset(state, r, [&image] { draw_bitmap(&image, Vec2{-60, 30}, Vec2{2, 2}, 1.0f); }, 20);
}

// A logo-sized image over a quarter of the screen, against a memset of the area it covers.
void quarter_image(benchmark::State& state, const Resolution& r, float opacity) {
    use_resolution(r);
    const Bitmap image = {image_pixels.data(), 64, 64};
    Vec2 half = half_view();
    Vec2 quarter = {half.x * 0.5f, half.y * 0.5f};
    PixelRect area = world_rect_pixels(Vec2{0, 0}, quarter);
    time_against_baseline(
        state, [&] { draw_bitmap(&image, Vec2{0, 0}, quarter, opacity); },
        [&] {
            for (int32_t y = area.y0; y < area.y1; y++) {
                memset(back_buffer.pixels + (size_t)y * (size_t)back_buffer.width + area.x0, 0x20,
                       (size_t)(area.x1 - area.x0) * sizeof(uint32_t));
            }
        });
}

void run_quarter_image(benchmark::State& state, const Resolution& r) {
    quarter_image(state, r, 1.0f);
}

// A logo fading in: every pixel takes the full blend.
void run_quarter_image_fading(benchmark::State& state, const Resolution& r) {
    quarter_image(state, r, 0.5f);
}

void run_text(benchmark::State& state, const Resolution& r) {
    uint32_t colours[12];
    for (int32_t i = 0; i < 12; i++) colours[i] = lerp_color(0xff4040, (float)i / 11.0f, 0x40a0ff);
    against_memset(state, r, [&colours] { draw_text("BREAK OUT", Vec2{0, 20}, 1, colours, 12, 3, TEXT_ALIGN_CENTER); });
}

struct Job {
    const char* name;
    void (*run)(benchmark::State&, const Resolution&);
};

const Job jobs[] = {
    {"clear", run_clear},
    {"arena_fill", run_arena_fill},
    {"rect_alpha_full_screen", run_rect_alpha},
    {"title_corner_pieces", run_corner_pieces},
    {"particles_1024", run_particles},
    {"bitmap_icon_2x2_units", run_icon},
    {"bitmap_quarter_screen", run_quarter_image},
    {"bitmap_quarter_fading", run_quarter_image_fading},
    {"text_break_out", run_text},
};

}  // namespace

int main(int argc, char** argv) {
    if (!read_benchmark_options(&argc, argv)) return 1;
    // A logo-like image: mostly opaque, a transparent surround, some soft edge pixels.
    for (size_t i = 0; i < image_pixels.size(); i++) {
        size_t x = i % 64, y = i / 64;
        bool surround = x < 6 || x >= 58 || y < 6 || y >= 58;
        uint32_t alpha = surround ? 0x00u : ((x + y) % 9 == 0 ? 0x80u : 0xffu);
        image_pixels[i] = (alpha << 24) | (uint32_t)(i * 2654435761u & 0xffffffu);
    }
    for (const Resolution& r : resolutions) {
        for (const Job& job : jobs) {
            std::string name = std::string(job.name) + "/" + r.name;
            benchmark::RegisterBenchmark(name.c_str(), job.run, r)->Unit(benchmark::kMicrosecond);
        }
    }
    RatioReporter reporter;
    run_benchmarks(&reporter);

    printf("\nTime per call as a ratio to a memset of the same buffer (bitmaps: of the area they cover), "
           "timed round by round:\n");
    for (const Resolution& r : resolutions) {
        for (const Job& job : jobs) {
            std::string name = std::string(job.name) + "/" + r.name;
            double ratio = reporter.ratio(name);
            if (ratio <= 0) continue;
            printf("%-24s %-10s %8.3f x memset (%.1f us; memset %.1f us)\n", job.name, r.name, ratio,
                   reporter.seconds(name) * 1e6, reporter.baseline_seconds(name) * 1e6);
        }
    }
    return 0;
}
