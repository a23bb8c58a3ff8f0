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

// Bands per drawing thread at least when the count is chosen: the band holding the busiest rows (a
// burst of particles) must not outlast the other threads' whole share.
static constexpr int32_t bands_per_thread = 4;

// What a band reads of each step it draws is one cache line.
static_assert(sizeof(DrawStep) <= 64, "a draw step grew past a cache line");

static DrawStep recorded_steps[recorded_step_capacity];
// Each recorded step's first and end row, apart from the steps: a band reads these and only the steps it draws.
static int32_t recorded_rows[recorded_step_capacity][2];
static int32_t recorded_count = 0;

static LendThreads lend_threads = nullptr;
static int32_t helper_threads = 0;
static int32_t fixed_band_count = 0;

uint64_t (*band_tally_clock)() = nullptr;
BandTally band_tally = {};

static TakeDrawnRows take_rows = nullptr;
// 1 while the taker holds every row of the buffer as drawn: set by a banded drawing, cleared by any step.
static int32_t rows_taken = 0;

// The drawing the bands are handed out from: its ticket (bits 32-63), its band count (16-31) and the
// next band to claim (0-15), changed together by compare-and-swap. The steps and the buffer are
// published with it; a helper from an earlier drawing finds another ticket and leaves.
static uint64_t band_claims = 0;
static int32_t bands_finished = 0;
static uint32_t drawing_ticket = 0;
// Lanes (scratch) handed to the threads of the drawing: 0 is the calling thread's, the helpers count on from 1.
static int32_t lanes_taken = 1;

void use_draw_bands(LendThreads lend, int32_t helper_count, int32_t band_count) {
    finish_drawing();
    helper_threads = clamp_int(helper_count, 0, max_draw_threads - 1);
    lend_threads = helper_threads > 0 ? lend : nullptr;
    fixed_band_count = clamp_int(band_count, 0, max_draw_bands);
}

void hand_drawn_rows_to(TakeDrawnRows take) {
    finish_drawing();
    take_rows = take;
    rows_taken = 0;
}

int32_t drawn_rows_taken() {
    return rows_taken;
}

// The bands this buffer is drawn in now; 0 while its primitives draw at once.
static int32_t band_count_now() {
    if (!lend_threads || draw_tally_clock) return 0;
    if (fixed_band_count > 0) return fixed_band_count;
    if ((int64_t)back_buffer.width * (int64_t)back_buffer.height < banded_pixels) return 0;
    int32_t threads = helper_threads + 1;
    int32_t by_rows = back_buffer.height / rows_per_band;
    int32_t by_threads = threads * bands_per_thread;
    return clamp_int(by_rows > by_threads ? by_rows : by_threads, threads, max_draw_bands);
}

void draw_step_rows(const DrawStep& step, int32_t y0, int32_t y1, int32_t lane) {
    switch (step.kind) {
    case STEP_FILL: draw_fill_rows(step, y0, y1); break;
    case STEP_BLEND: draw_blend_rows(step, y0, y1); break;
    case STEP_ROTATED:
    case STEP_ROTATED_BLEND: draw_rotated_rows(step, y0, y1); break;
    case STEP_IMAGE: draw_image_rows(step, y0, y1, lane); break;
    case STEP_AA_RECT: draw_aa_rect_rows(step, y0, y1); break;
    default: break;
    }
}

void draw_step(const DrawStep& step) {
    if (band_count_now() == 0) {
        // Anything recorded under other settings is drawn first, so the order holds.
        if (recorded_count > 0) finish_drawing();
        draw_step_rows(step, step.y0, step.y1, 0);
    } else {
        if (recorded_count == recorded_step_capacity) finish_drawing();
        recorded_rows[recorded_count][0] = step.y0;
        recorded_rows[recorded_count][1] = step.y1;
        recorded_steps[recorded_count++] = step;
    }
    rows_taken = 0;
}

// Rows of band of count: the buffer's rows split as evenly as whole rows allow, drawn with the
// scratch of lane, then handed to the taker (take, read once by the drawing's caller) while in the cache.
static void draw_band(int32_t band, int32_t count, int32_t lane, TakeDrawnRows take) {
    int32_t height = back_buffer.height;
    int32_t y0 = (int32_t)((int64_t)height * band / count);
    int32_t y1 = (int32_t)((int64_t)height * (band + 1) / count);
    for (int32_t i = 0; i < recorded_count; i++) {
        int32_t low = recorded_rows[i][0] > y0 ? recorded_rows[i][0] : y0;
        int32_t high = recorded_rows[i][1] < y1 ? recorded_rows[i][1] : y1;
        if (low < high) draw_step_rows(recorded_steps[i], low, high, lane);
    }
    if (take && y0 < y1) take(y0, y1);
}

// The taker of the drawing being handed out, published with its claims.
static TakeDrawnRows drawing_taker = nullptr;

// Claims and draws bands of the drawing ticket names until none is left, with the scratch of lane,
// or (lane -1, a lent thread) of the next lane free in this drawing.
static void draw_claimed_bands(uint64_t ticket, int32_t lane) {
    uint64_t claims = __atomic_load_n(&band_claims, __ATOMIC_ACQUIRE);
    for (;;) {
        if ((claims >> 32) != (ticket & 0xffffffffu)) return;
        int32_t count = (int32_t)((claims >> 16) & 0xffffu);
        int32_t next = (int32_t)(claims & 0xffffu);
        if (next >= count) return;
        if (lane < 0) {
            // A lane taken here for a drawing that ends before this thread claims a band is wasted,
            // never shared: lanes are counted out once per drawing.
            lane = __atomic_fetch_add(&lanes_taken, 1, __ATOMIC_RELAXED);
            if (lane >= max_draw_threads) return;
        }
        // A failed swap leaves the claims as they are now in claims.
        if (!__atomic_compare_exchange_n(&band_claims, &claims, claims + 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
            continue;
        }
        draw_band(next, count, lane, __atomic_load_n(&drawing_taker, __ATOMIC_RELAXED));
        __atomic_fetch_add(&bands_finished, 1, __ATOMIC_RELEASE);
        claims = __atomic_load_n(&band_claims, __ATOMIC_ACQUIRE);
    }
}

static void help_draw_bands(uint64_t ticket) {
    draw_claimed_bands(ticket, -1);
}

void finish_drawing() {
    if (recorded_count == 0) return;
    int32_t count = band_count_now();
    if (count <= 1 || !back_buffer_drawable()) {
        // Settings changed since the steps were recorded (or one band was asked for): one band here.
        if (back_buffer_drawable()) draw_band(0, 1, 0, take_rows);
        rows_taken = take_rows != nullptr && back_buffer_drawable();
        recorded_count = 0;
        return;
    }
    uint64_t (*clock)() = band_tally_clock;
    uint64_t started = clock ? clock() : 0;
    drawing_ticket++;
    __atomic_store_n(&bands_finished, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&lanes_taken, 1, __ATOMIC_RELAXED);
    __atomic_store_n(&drawing_taker, take_rows, __ATOMIC_RELAXED);
    __atomic_store_n(&band_claims, ((uint64_t)drawing_ticket << 32) | ((uint64_t)count << 16), __ATOMIC_RELEASE);
    lend_threads(help_draw_bands, drawing_ticket, helper_threads);
    draw_claimed_bands(drawing_ticket, 0);
    uint64_t claimed_all = clock ? clock() : 0;
    // The last bands may still be drawn by the helpers; they are short.
    while (__atomic_load_n(&bands_finished, __ATOMIC_ACQUIRE) != count) spin_wait_pause();
    if (clock) {
        uint64_t done = clock();
        band_tally.drawings++;
        band_tally.finishing_nanoseconds += done - started;
        band_tally.waiting_nanoseconds += done - claimed_all;
    }
    rows_taken = take_rows != nullptr;
    recorded_count = 0;
}
