// Renderer speed at full-HD and 4K: each frame-sized drawing job as a ratio to a plain memset of the same buffer.
#include "render/render.h"

#include "bench_support.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

struct Resolution {
    const char* name;
    int32_t width, height;
};

const Resolution resolutions[] = {{"1920x1080", 1920, 1080}, {"3840x2160", 3840, 2160}};

std::vector<uint32_t> frame_pixels(3840 * 2160);
std::vector<uint32_t> image_pixels(64 * 64);

void use_resolution(const Resolution& r) {
    back_buffer = BackBuffer{r.width, r.height, frame_pixels.data()};
    shake_offset = Vec2{0, 0};
}

// Half the view in world units: a rectangle of this half size covers the whole buffer.
Vec2 half_view() {
    float s = view_scale();
    return Vec2{(float)back_buffer.width * 0.5f / s, (float)back_buffer.height * 0.5f / s};
}

void run_memset(benchmark::State& state, const Resolution& r) {
    use_resolution(r);
    for (auto _ : state) {
        memset(back_buffer.pixels, 0x20, (size_t)r.width * (size_t)r.height * sizeof(uint32_t));
        benchmark::ClobberMemory();
    }
}

void run_clear(benchmark::State& state, const Resolution& r) {
    use_resolution(r);
    for (auto _ : state) {
        fill_pixel_rect(0, 0, back_buffer.width, back_buffer.height, 0x101020);
        benchmark::ClobberMemory();
    }
}

void run_rect_alpha(benchmark::State& state, const Resolution& r) {
    use_resolution(r);
    Vec2 half = half_view();
    for (auto _ : state) {
        draw_rect_alpha(Vec2{0, 0}, Vec2{half.x + 1, half.y + 1}, 0x204080, 0.5f);
        benchmark::ClobberMemory();
    }
}

void run_corner_pieces(benchmark::State& state, const Resolution& r) {
    use_resolution(r);
    for (auto _ : state) {
        draw_rotated_rect(Vec2{-120, 70}, Vec2{60, 40}, 45, 0x304080);
        draw_rotated_rect(Vec2{120, -70}, Vec2{60, 40}, 45, 0x804030);
        benchmark::ClobberMemory();
    }
}

void run_icon(benchmark::State& state, const Resolution& r) {
    use_resolution(r);
    const Bitmap image = {image_pixels.data(), 64, 64};
    for (auto _ : state) {
        draw_bitmap(&image, Vec2{-60, 30}, Vec2{1, 1}, 1.0f);
        benchmark::ClobberMemory();
    }
}

void quarter_image(benchmark::State& state, const Resolution& r, float opacity) {
    use_resolution(r);
    const Bitmap image = {image_pixels.data(), 64, 64};
    Vec2 half = half_view();
    for (auto _ : state) {
        draw_bitmap(&image, Vec2{0, 0}, Vec2{half.x * 0.5f, half.y * 0.5f}, opacity);
        benchmark::ClobberMemory();
    }
}

void run_quarter_image(benchmark::State& state, const Resolution& r) {
    quarter_image(state, r, 1.0f);
}

// A logo fading in: every pixel takes the full blend.
void run_quarter_image_fading(benchmark::State& state, const Resolution& r) {
    quarter_image(state, r, 0.5f);
}

void run_text(benchmark::State& state, const Resolution& r) {
    use_resolution(r);
    uint32_t colours[12];
    for (int32_t i = 0; i < 12; i++) colours[i] = lerp_color(0xff4040, (float)i / 11.0f, 0x40a0ff);
    for (auto _ : state) {
        draw_text("BREAK OUT", Vec2{0, 20}, 1, colours, 12, 3, TEXT_ALIGN_CENTER);
        benchmark::ClobberMemory();
    }
}

struct Job {
    const char* name;
    void (*run)(benchmark::State&, const Resolution&);
};

const Job jobs[] = {
    {"memset", run_memset},
    {"clear", run_clear},
    {"rect_alpha_full_screen", run_rect_alpha},
    {"title_corner_pieces", run_corner_pieces},
    {"bitmap_icon_2x2_units", run_icon},
    {"bitmap_quarter_screen", run_quarter_image},
    {"bitmap_quarter_fading", run_quarter_image_fading},
    {"text_break_out", run_text},
};

}  // namespace

int main(int argc, char** argv) {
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
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    printf("\nTime per call as a ratio to a memset of the same buffer:\n");
    for (const Resolution& r : resolutions) {
        double baseline = reporter.seconds(std::string("memset/") + r.name);
        if (baseline <= 0) continue;
        for (const Job& job : jobs) {
            if (strcmp(job.name, "memset") == 0) continue;
            double found = reporter.seconds(std::string(job.name) + "/" + r.name);
            if (found <= 0) continue;
            printf("%-24s %-10s %8.3f x memset (%.1f us)\n", job.name, r.name, found / baseline, found * 1e6);
        }
    }
    return 0;
}
