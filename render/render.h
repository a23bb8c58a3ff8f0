// The software renderer: the world-to-screen view and every drawing primitive, all into back_buffer.
#pragma once

#include "platform/platform.h"

// Pixels per world unit per pixel of the fit size; never changed.
constexpr float zoom = 0.01f;

// Buffers narrower than this aspect ratio fit the view to their width instead of their height.
constexpr float view_aspect = 1.77f;

// The size in pixels the view fits 100 world units of height into: the buffer's height, or its width
// / view_aspect when it is strictly narrower; 0 for a buffer of zero width or height. Mouse motion is
// measured against it too.
inline float view_fit_height() {
    float height = (float)back_buffer.height;
    float width = (float)back_buffer.width;
    if (!(height > 0) || !(width > 0)) return 0;
    if (width / height < view_aspect) height = width / view_aspect;
    return height;
}

// The world point drawn at the centre of the buffer. Written only by the game's screen-shake spring.
extern Vec2 shake_offset;

// A decoded image: 0xAARRGGBB pixels, row 0 at the bottom, stride = width. Null pixels: nothing to draw.
struct Bitmap {
    uint32_t* pixels;
    int32_t width;
    int32_t height;
};

enum TextAlign : int32_t {
    TEXT_ALIGN_LEFT = 0,
    TEXT_ALIGN_RIGHT = 1,
    TEXT_ALIGN_CENTER = 2,
};

// ---------------------------------------------------------------------------
// View and rectangle fills

// Pixels per world unit for the current buffer: zoom × height, or zoom × width / 1.77 when narrower
// (the test is strictly narrower). Recomputed on every call. 0 for a buffer without pixels or of zero
// width or height: anything that divides by the scale must check for that.
float view_scale();

// The pixel position (float) of world point p, shake offset subtracted before scaling.
Vec2 world_to_screen(Vec2 p);

// The pixel edges of a world rectangle before clipping: columns x0 .. x1-1, rows y0 .. y1-1.
struct PixelRect {
    int32_t x0;
    int32_t y0;
    int32_t x1;
    int32_t y1;
};

// Edges of the rectangle at centre with half_size: trunc(screen centre -/+ scale × half size), each
// held within +-2^28 first (NaN counts as far left): the pixels draw_rect and draw_bitmap cover. A half
// size of 0 gives in x0, y0 the pixel a world point falls in.
PixelRect world_rect_pixels(Vec2 centre, Vec2 half_size);

// Solid fill of columns x0 .. x1-1, rows y0 .. y1-1, clipped to the buffer; the colour word is stored unchanged.
void fill_pixel_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour);

// Translucent fill of the same half-open box; alpha clamped to 0..1; bits 24-31 of the result are 0.
void blend_pixel_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, float alpha);

// Solid world-space rectangle given by centre and half size.
void draw_rect(Vec2 centre, Vec2 half_size, uint32_t colour);

// Translucent world-space rectangle; alpha clamped to 0..1.
void draw_rect_alpha(Vec2 centre, Vec2 half_size, uint32_t colour, float alpha);

// Solid fill of everything outside the box left..right (world offsets from centre) below top, which is
// open at the bottom of the screen: all columns left of the left edge, all right of the right edge,
// then the band above top between them.
void fill_around_arena(Vec2 centre, float left, float right, float top, uint32_t colour);

// Per-channel mix: from at t = 0, to at t = 1; t is not clamped; bits 24-31 are 0.
uint32_t lerp_color(uint32_t from, float t, uint32_t to);

// ---------------------------------------------------------------------------
// Rotated and anti-aliased rectangles

// Axis-aligned rectangle whose four edges are blended by their coverage; corner pixels untouched.
void draw_rect_aa(Vec2 centre, Vec2 half_size, uint32_t colour);

// Rectangle turned counter-clockwise by angle_degrees; each pixel fully written or not at all. A pixel
// counts when its integer coordinates lie on or between the turned edges; a zero half size draws nothing.
void draw_rotated_rect(Vec2 centre, Vec2 half_size, float angle_degrees, uint32_t colour);

// The same, blended at alpha (clamped to 0..1); bits 24-31 of every written pixel become 0.
void draw_rotated_rect_alpha(Vec2 centre, Vec2 half_size, float angle_degrees, uint32_t colour, float alpha);

// ---------------------------------------------------------------------------
// Bitmaps

// The image stretched over the world rectangle (edges as draw_rect), nearest pixel, blended by its
// alpha × opacity (opacity clamped to 0..1); bits 24-31 of every written pixel become 0. A bitmap
// partly outside the buffer is cropped at the edge (it slides off the screen rather than squeezing);
// a null bitmap, one without pixels or one of zero width or height is skipped.
void draw_bitmap(const Bitmap* bitmap, Vec2 centre, Vec2 half_size, float opacity);

// ---------------------------------------------------------------------------
// Block font and numerals

// Block-font words: 'A'-'Z', '.', '/', space, and '\\' for a new line. Row r of every glyph takes
// colours[(first_colour + r) mod colour_count]; each line is aligned on its own. Any other character
// has no glyph and is skipped with the advance of a space. A first_colour outside 0..colour_count-1
// is taken modulo colour_count; nothing is drawn without colours.
void draw_text(const char* text, Vec2 position, float size, const uint32_t* colours, int32_t colour_count,
               int32_t first_colour, int32_t align);

// The drop from one line of block-font text to the next ('\\'): size x 9 x 2.5.
float text_line_pitch(float size);

// X offset of the pen start of text's first line (up to the end or the first '\\') from position.x:
// 0 for TEXT_ALIGN_LEFT and unknown alignments, -width for right, -width / 2 for centre.
float text_line_offset(int32_t align, const char* text, float size);

// Digits right to left from position.x (the last digit centred there), at least min_digits of them,
// then a minus sign one digit further left for a negative value; centred shifts the whole number
// first. The value 0 with min_digits 0 draws nothing. Returns the pen x after the last digit.
float draw_number(int32_t value, Vec2 position, float size, uint32_t colour, int32_t min_digits, int32_t centred);

// A non-negative value with two truncated fraction digits and a point, sized for the play screen's
// timers (size 2). A negative value (a timer run past zero) is drawn as 0.00.
void draw_decimal(float value, Vec2 position, float size, uint32_t colour);

// ---------------------------------------------------------------------------
// Font tables

constexpr int32_t glyph_count = 28;      // 'A'..'Z', then '.', then '/'
constexpr int32_t glyph_row_count = 7;   // row 0 is the top row

// Row strings of the block font: every character that is not a space is one block, column k at index k.
extern const char* const glyph_rows[glyph_count][glyph_row_count];

// Columns of each glyph: its advance and its share of a measured line.
extern const int32_t glyph_widths[glyph_count];

// One rectangle of a digit: centre offset and half size, in digit cells d = size / 5.
struct DigitRect {
    float dx;
    float dy;
    float hx;
    float hy;
};

// A digit of the 3 x 5 cell face: its rectangles in drawing order.
struct DigitShape {
    int32_t rect_count;
    DigitRect rects[5];
};

extern const DigitShape digit_shapes[10];

// ---------------------------------------------------------------------------
// Pixel paths: the instruction sets the primitives' row loops are built for. Every path gives exactly
// the pixels of the plain one, which keeps the rules as written above.

enum PixelPath : int32_t {
    PIXEL_PATH_PLAIN = 0,
    PIXEL_PATH_SSE2 = 1,
    PIXEL_PATH_AVX2 = 2,
    PIXEL_PATH_AVX512 = 3,
    PIXEL_PATH_SIMD128 = 4,   // WebAssembly's 128-bit lanes
    pixel_path_count = 5,
};

// 1 when this processor and its operating system can run path; 0 for an unknown path.
int32_t pixel_path_available(int32_t path);

// The primitives draw with path from now on (at start-up: the widest available). Returns 0, changing
// nothing, when path is not available. Main thread, between primitives.
int32_t use_pixel_path(int32_t path);

// The path the primitives draw with.
int32_t current_pixel_path();

// ---------------------------------------------------------------------------
// Banded drawing: a large frame is drawn in horizontal bands on several threads. The primitives then
// record their work in order (each call's arithmetic done at once, on the calling thread) and
// finish_drawing draws the record band by band, each band in painter's order: every pixel comes out
// exactly as drawn primitive by primitive on one thread. Main thread only, like every primitive.

// A platform's way to lend threads to the bands: asks for help(ticket) to run soon on helpers of its
// threads and returns without waiting for them. help claims the bands of the drawing ticket
// names one at a time until none is left, and returns at once when that drawing is done.
typedef void (*LendThreads)(void (*help)(uint64_t ticket), uint64_t ticket, int32_t helpers);

// Bands from now on: helper_count threads lent by lend (the calling thread draws bands too), in
// band_count bands, or (band_count 0) as many as pay for the buffer's size and the threads, none for
// a small buffer. A null lend (the default) or no helpers: every primitive draws at once, on the
// calling thread. Draws what is recorded first. helper_count is held to max_draw_threads - 1 and
// band_count to max_draw_bands.
void use_draw_bands(LendThreads lend, int32_t helper_count, int32_t band_count);

// Threads that draw one drawing's bands at most, the calling one included; a lent thread beyond them
// helps no drawing.
constexpr int32_t max_draw_threads = 32;

constexpr int32_t max_draw_bands = 256;

// A platform's way to take each band's rows as soon as they are drawn, while they are still in the
// cache (into the window's own picture, say): rows y0 .. y1-1 of back_buffer, counted from the
// bottom, on the thread that drew them, once for every band of every banded drawing. Bands end at
// different times and on different threads, so what it writes for one band must not touch another's.
typedef void (*TakeDrawnRows)(int32_t y0, int32_t y1);

// take receives the rows of every banded drawing from now on (null: no one does). Draws what is
// recorded first, and starts the count drawn_rows_taken answers from afresh.
void hand_drawn_rows_to(TakeDrawnRows take);

// 1 when the taker has had every row of back_buffer as it stands now: the last drawing since
// hand_drawn_rows_to was banded, went to a taker, and nothing has been drawn or recorded after it.
// 0 otherwise (no taker, a small buffer drawn at once, steps recorded and not finished): the caller
// then copies the buffer itself.
int32_t drawn_rows_taken();

// Draws everything recorded since the last call, then returns with every pixel in back_buffer (at once
// when nothing is recorded). The game calls it at the end of every frame; anything else that reads
// back_buffer after drawing with bands calls it first. A bitmap's pixels must stay as they were drawn
// until then. While draw_tally_clock is set the primitives draw at once, so the tally sees them.
void finish_drawing();

// ---------------------------------------------------------------------------
// Where a frame's drawing time goes (the benchmarks' breakdown)

enum DrawKind : int32_t {
    DRAW_FILL = 0,             // fill_pixel_rect, draw_rect, fill_around_arena
    DRAW_TRANSLUCENT = 1,      // blend_pixel_rect, draw_rect_alpha
    DRAW_AA_RECT = 2,          // draw_rect_aa
    DRAW_ROTATED = 3,          // draw_rotated_rect
    DRAW_ROTATED_ALPHA = 4,    // draw_rotated_rect_alpha
    DRAW_BITMAP = 5,           // draw_bitmap
    DRAW_LETTERING = 6,        // draw_text, draw_number, draw_decimal
    draw_kind_count = 7,
};

struct DrawTally {
    uint64_t nanoseconds[draw_kind_count];
    int64_t calls[draw_kind_count];
};

// While draw_tally_clock is set (a clock in nanoseconds), every outermost primitive call adds one call
// and the clock's time across it to draw_tally under its kind; a primitive called by another counts as
// part of the caller. Null (the default) costs one test per call. Main thread only.
extern uint64_t (*draw_tally_clock)();
extern DrawTally draw_tally;

// Where a banded frame's end goes: the drawings finish_drawing handed out, the time from its start
// until every band was drawn, and the part of that the calling thread spent waiting for other
// threads' last bands once none was left to claim.
struct BandTally {
    int64_t drawings;
    uint64_t finishing_nanoseconds;
    uint64_t waiting_nanoseconds;
};

// While band_tally_clock is set (a clock in nanoseconds), every banded finish_drawing adds to
// band_tally; the primitives still record their steps (unlike draw_tally_clock). Main thread only.
extern uint64_t (*band_tally_clock)();
extern BandTally band_tally;
