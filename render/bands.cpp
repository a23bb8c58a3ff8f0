// Banded drawing: a frame's draw steps recorded in order, then drawn in horizontal bands on lent threads.
#include "render/pixel_paths.h"
#include "platform/system.h"

// Steps recorded before a full record is drawn and started again (the painter's order holds either
// way); a busy 4K frame of play records about 4,000.
static constexpr int32_t recorded_step_capacity = 8192;

// A buffer of fewer pixels than this is drawn on one thread: handing out its bands costs more than
// its fills and blends take (measured with bench_frame).
static constexpr int64_t banded_pixels = 1280 * 720;

// Rows per band when the count is chosen: more bands than threads, so a thread that finishes early
// (its rows hold fewer particles) takes another.
static constexpr int32_t rows_per_band = 68;

static DrawStep recorded_steps[recorded_step_capacity];
// Each recorded step's first and end row, apart from the steps: a band reads these and only the steps it draws.
static int32_t recorded_rows[recorded_step_capacity][2];
static int32_t recorded_count = 0;

static LendThreads lend_threads = nullptr;
static int32_t helper_threads = 0;
static int32_t fixed_band_count = 0;

// The drawing the bands are handed out from: its ticket (bits 32-63), its band count (16-31) and the
// next band to claim (0-15), changed together by compare-and-swap. The steps and the buffer are
// published with it; a helper from an earlier drawing finds another ticket and leaves.
static uint64_t band_claims = 0;
static int32_t bands_finished = 0;
static uint32_t drawing_ticket = 0;

void use_draw_bands(LendThreads lend, int32_t helper_count, int32_t band_count) {
    finish_drawing();
    lend_threads = helper_count > 0 ? lend : nullptr;
    helper_threads = helper_count;
    fixed_band_count = clamp_int(band_count, 0, max_draw_bands);
}

// The bands this buffer is drawn in now; 0 while its primitives draw at once.
static int32_t band_count_now() {
    if (!lend_threads || draw_tally_clock) return 0;
    if (fixed_band_count > 0) return fixed_band_count;
    if ((int64_t)back_buffer.width * (int64_t)back_buffer.height < banded_pixels) return 0;
    return clamp_int(back_buffer.height / rows_per_band, helper_threads + 1, max_draw_bands);
}

void draw_step_rows(const DrawStep& step, int32_t y0, int32_t y1, int32_t band) {
    switch (step.kind) {
    case STEP_FILL: draw_fill_rows(step, y0, y1); break;
    case STEP_BLEND: draw_blend_rows(step, y0, y1); break;
    case STEP_ROTATED: draw_rotated_rows(step, y0, y1); break;
    case STEP_IMAGE: draw_image_rows(step, y0, y1, band); break;
    default: break;
    }
}

void draw_step(const DrawStep& step) {
    if (band_count_now() == 0) {
        // Anything recorded under other settings is drawn first, so the order holds.
        if (recorded_count > 0) finish_drawing();
        draw_step_rows(step, step.y0, step.y1, 0);
        return;
    }
    if (recorded_count == recorded_step_capacity) finish_drawing();
    recorded_rows[recorded_count][0] = step.y0;
    recorded_rows[recorded_count][1] = step.y1;
    recorded_steps[recorded_count++] = step;
}

// Rows of band of count: the buffer's rows split as evenly as whole rows allow.
static void draw_band(int32_t band, int32_t count) {
    int32_t height = back_buffer.height;
    int32_t y0 = (int32_t)((int64_t)height * band / count);
    int32_t y1 = (int32_t)((int64_t)height * (band + 1) / count);
    for (int32_t i = 0; i < recorded_count; i++) {
        int32_t low = recorded_rows[i][0] > y0 ? recorded_rows[i][0] : y0;
        int32_t high = recorded_rows[i][1] < y1 ? recorded_rows[i][1] : y1;
        if (low < high) draw_step_rows(recorded_steps[i], low, high, band);
    }
}

// Claims and draws bands of the drawing ticket names until none is left.
static void help_draw_bands(uint64_t ticket) {
    uint64_t claims = __atomic_load_n(&band_claims, __ATOMIC_ACQUIRE);
    for (;;) {
        if ((claims >> 32) != (ticket & 0xffffffffu)) return;
        int32_t count = (int32_t)((claims >> 16) & 0xffffu);
        int32_t next = (int32_t)(claims & 0xffffu);
        if (next >= count) return;
        // A failed swap leaves the claims as they are now in claims.
        if (!__atomic_compare_exchange_n(&band_claims, &claims, claims + 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
            continue;
        }
        draw_band(next, count);
        __atomic_fetch_add(&bands_finished, 1, __ATOMIC_RELEASE);
        claims = __atomic_load_n(&band_claims, __ATOMIC_ACQUIRE);
    }
}

void finish_drawing() {
    if (recorded_count == 0) return;
    int32_t count = band_count_now();
    if (count <= 1 || !back_buffer_drawable()) {
        // Settings changed since the steps were recorded (or one band was asked for): one band here.
        if (back_buffer_drawable()) draw_band(0, 1);
        recorded_count = 0;
        return;
    }
    drawing_ticket++;
    __atomic_store_n(&bands_finished, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&band_claims, ((uint64_t)drawing_ticket << 32) | ((uint64_t)count << 16), __ATOMIC_RELEASE);
    lend_threads(help_draw_bands, drawing_ticket);
    help_draw_bands(drawing_ticket);
    // The last bands may still be drawn by the helpers; they are short.
    while (__atomic_load_n(&bands_finished, __ATOMIC_ACQUIRE) != count) spin_wait_pause();
    recorded_count = 0;
}
