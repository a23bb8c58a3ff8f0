// Lettering: the block font for words, the 3 x 5 digit face for numbers, both built from draw_rect.
#include "render/render_internal.h"

// clang-format off
const char* const glyph_rows[glyph_count][glyph_row_count] = {
    {" 00",    "0  0",  "0  0",  "0000",  "0  0",  "0  0",  "0  0"},   // A
    {"000",    "0  0",  "0  0",  "000",   "0  0",  "0  0",  "000"},    // B
    {" 000",   "0",     "0",     "0",     "0",     "0",     " 000"},   // C
    {"000",    "0  0",  "0  0",  "0  0",  "0  0",  "0  0",  "000"},    // D
    {"0000",   "0",     "0",     "000",   "0",     "0",     "0000"},   // E
    {"0000",   "0",     "0",     "000",   "0",     "0",     "0"},      // F
    {" 000",   "0",     "0",     "0 00",  "0  0",  "0  0",  " 000"},   // G
    {"0  0",   "0  0",  "0  0",  "0000",  "0  0",  "0  0",  "0  0"},   // H
    {"000",    " 0",    " 0",    " 0",    " 0",    " 0",    "000"},    // I
    {" 000",   "   0",  "   0",  "   0",  "0  0",  "0  0",  " 000"},   // J
    {"0  0",   "0  0",  "0 0",   "00",    "0 0",   "0  0",  "0  0"},   // K
    {"0",      "0",     "0",     "0",     "0",     "0",     "0000"},   // L
    {"00 00",  "0 0 0", "0 0 0", "0   0", "0   0", "0   0", "0   0"},  // M
    {"00  0",  "0 0 0", "0 0 0", "0 0 0", "0 0 0", "0 0 0", "0  00"},  // N
    {"0000",   "0  0",  "0  0",  "0  0",  "0  0",  "0  0",  "0000"},   // O
    {" 000",   "0  0",  "0  0",  "000",   "0",     "0",     "0"},      // P
    {" 000 ",  "0   0", "0   0", "0   0", "0 0 0", "0  0 ", " 00 0"},  // Q
    {"000",    "0  0",  "0  0",  "000",   "0  0",  "0  0",  "0  0"},   // R
    {" 000",   "0",     "0 ",    " 00",   "   0",  "   0",  "000 "},   // S
    {"000",    " 0",    " 0",    " 0",    " 0",    " 0",    " 0"},     // T
    {"0  0",   "0  0",  "0  0",  "0  0",  "0  0",  "0  0",  " 00"},    // U
    {"0   0",  "0   0", "0   0", "0   0", "0   0", " 0 0",  "  0"},    // V
    {"0   0 ", "0   0", "0   0", "0 0 0", "0 0 0", "0 0 0", " 0 0 "},  // W
    {"0   0",  "0   0", " 0 0",  "  0",   " 0 0",  "0   0", "0   0"},  // X
    {"0   0",  "0   0", " 0 0",  "  0",   "  0",   "  0",   "  0"},    // Y
    {"0000",   "   0",  "  0",   " 0",    "0",     "0",     "0000"},   // Z
    {"",       "",      "",      "",      "",      "",      "0"},      // .
    {"   0",   "  0",   "  0",   " 0",    " 0",    "0",     "0"},      // /
};

const int32_t glyph_widths[glyph_count] = {
    4, 4, 4, 4, 4, 4, 4, 4, 3, 4, 4, 4, 5, 5, 4, 4, 5, 4, 4, 3, 4, 5, 5, 5, 5, 4,  // A..Z
    1,  // .
    4,  // /
};

// Offsets and half sizes in cells; columns at -1, 0, +1, rows at +2 (top) .. -2 (bottom).
const DigitShape digit_shapes[10] = {
    {4, {{-1, 0, 0.5f, 2.5f}, {1, 0, 0.5f, 2.5f}, {0, 2, 0.5f, 0.5f}, {0, -2, 0.5f, 0.5f}}},
    {1, {{1, 0, 0.5f, 2.5f}}},
    {5, {{0, 2, 1.5f, 0.5f}, {0, 0, 1.5f, 0.5f}, {0, -2, 1.5f, 0.5f}, {1, 1, 0.5f, 0.5f}, {-1, -1, 0.5f, 0.5f}}},
    {4, {{-0.5f, 2, 1, 0.5f}, {-0.5f, 0, 1, 0.5f}, {-0.5f, -2, 1, 0.5f}, {1, 0, 0.5f, 2.5f}}},
    {3, {{1, 0, 0.5f, 2.5f}, {-1, 1, 0.5f, 1.5f}, {0, 0, 0.5f, 0.5f}}},
    {5, {{0, 2, 1.5f, 0.5f}, {0, 0, 1.5f, 0.5f}, {0, -2, 1.5f, 0.5f}, {-1, 1, 0.5f, 0.5f}, {1, -1, 0.5f, 0.5f}}},
    {5, {{0.5f, 2, 1, 0.5f}, {0.5f, 0, 1, 0.5f}, {0.5f, -2, 1, 0.5f}, {-1, 0, 0.5f, 2.5f}, {1, -1, 0.5f, 0.5f}}},
    {2, {{1, 0, 0.5f, 2.5f}, {-0.5f, 2, 1, 0.5f}}},
    {5, {{-1, 0, 0.5f, 2.5f}, {1, 0, 0.5f, 2.5f}, {0, 2, 0.5f, 0.5f}, {0, -2, 0.5f, 0.5f}, {0, 0, 0.5f, 0.5f}}},
    {5, {{-0.5f, 2, 1, 0.5f}, {-0.5f, 0, 1, 0.5f}, {-0.5f, -2, 1, 0.5f}, {1, 0, 0.5f, 2.5f}, {-1, 1, 0.5f, 0.5f}}},
};
// clang-format on

// Columns a space takes, in a drawn line and in a measured one alike; characters without a glyph too.
static constexpr int32_t space_columns = 4;

// The block font's pitches, all proportional to size (a world length).
static float column_pitch(float size) { return size * 1.6f * 2.0f + size * 0.8f; }
static float glyph_spacing(float size) { return 2.0f * size; }
static float row_pitch(float size) { return size * 0.4f + 2.0f * size; }
float text_line_pitch(float size) { return size * 9.0f * 2.5f; }

// Index into the font tables, or -1 for a character without a glyph (the space among them).
static int32_t glyph_index(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c == '.') return 26;
    if (c == '/') return 27;
    return -1;
}

static int32_t glyph_columns(char c) {
    int32_t g = glyph_index(c);
    return g < 0 ? space_columns : glyph_widths[g];
}

float text_line_offset(int32_t align, const char* text, float size) {
    if (text == nullptr || (align != TEXT_ALIGN_RIGHT && align != TEXT_ALIGN_CENTER)) return 0.0f;
    float p = column_pitch(size);
    float total = 0.0f;
    for (const char* c = text; *c != '\0' && *c != '\\'; c++) {
        total += (float)glyph_columns(*c) * p + glyph_spacing(size);
    }
    total -= glyph_spacing(size);  // no spacing after the last glyph
    return align == TEXT_ALIGN_RIGHT ? -total : total * -0.5f;
}

void draw_text(const char* text, Vec2 position, float size, const uint32_t* colours, int32_t colour_count,
               int32_t first_colour, int32_t align) {
    DrawTallyScope tally(DRAW_LETTERING);
    if (!back_buffer_drawable()) return;
    if (text == nullptr || colours == nullptr || colour_count < 1) return;
    first_colour %= colour_count;
    if (first_colour < 0) first_colour += colour_count;

    float p = column_pitch(size);
    Vec2 block_half_size = {1.6f * size, size};
    float pen_x = position.x + text_line_offset(align, text, size);
    float line_y = position.y;
    for (const char* c = text; *c != '\0'; c++) {
        if (*c == '\\') {
            pen_x = position.x + text_line_offset(align, c + 1, size);  // each line aligned on its own
            line_y -= text_line_pitch(size);
            continue;
        }
        int32_t g = glyph_index(*c);
        if (g < 0) {
            pen_x += (float)space_columns * p + glyph_spacing(size);
            continue;
        }
        // The colour cycle restarts for every glyph, so all glyphs show the same vertical gradient.
        float x_start = pen_x;
        float row_y = line_y;
        int32_t colour_index = first_colour;
        for (int32_t r = 0; r < glyph_row_count; r++) {
            float x = x_start;
            for (const char* block = glyph_rows[g][r]; *block != '\0'; block++) {
                if (*block != ' ') draw_rect(Vec2{x, row_y}, block_half_size, colours[colour_index]);
                x += p;
            }
            row_y -= row_pitch(size);
            colour_index = colour_index + 1 < colour_count ? colour_index + 1 : 0;
        }
        // The columns first, then the spacing: the sum rounds otherwise, and a glyph can land a
        // pixel off.
        pen_x = (x_start + (float)glyph_widths[g] * p) + glyph_spacing(size);
    }
}

static void draw_digit(uint32_t digit, float px, float y, float d, uint32_t colour) {
    const DigitShape& shape = digit_shapes[digit];
    for (int32_t i = 0; i < shape.rect_count; i++) {
        const DigitRect& rect = shape.rects[i];
        draw_rect(Vec2{px + rect.dx * d, y + rect.dy * d}, Vec2{rect.hx * d, rect.hy * d}, colour);
    }
}

// A '1' is one column wide and moves the pen half as far as the other digits.
static float digit_advance(uint32_t digit, float d) {
    return digit == 1 ? 2.0f * d : 4.0f * d;
}

float draw_number(int32_t value, Vec2 position, float size, uint32_t colour, int32_t min_digits, int32_t centred) {
    DrawTallyScope tally(DRAW_LETTERING);
    float d = size / 5.0f;
    // The magnitude in unsigned arithmetic: the most negative int32 has no positive counterpart.
    uint32_t n = value < 0 ? 0u - (uint32_t)value : (uint32_t)value;
    float px = position.x;
    float y = position.y;

    if (centred) {
        uint32_t m = n;
        int32_t left = min_digits;
        float last_step = 0.0f;
        while (m != 0 || left > 0) {
            last_step = digit_advance(m % 10, d) * 0.5f;
            px += last_step;
            if (left > 0) left--;
            m /= 10;
        }
        px -= last_step + d;
    }

    while (n != 0 || min_digits > 0) {
        uint32_t digit = n % 10;
        if (min_digits > 0) min_digits--;
        draw_digit(digit, px, y, d, colour);
        px -= digit_advance(digit, d);
        n /= 10;
    }
    if (value < 0) draw_rect(Vec2{px, y}, Vec2{d, d * 0.5f}, colour);
    return px;
}

// Largest float below 2^31: the integer part of any larger value would not fit an int32.
static constexpr float largest_decimal = 2147483520.0f;

void draw_decimal(float value, Vec2 position, float size, uint32_t colour) {
    DrawTallyScope tally(DRAW_LETTERING);
    // A timer run past zero shows 0.00.
    if (!(value > 0.0f)) value = 0.0f;
    if (value > largest_decimal) value = largest_decimal;
    int32_t whole = (int32_t)value;
    int32_t hundredths = (int32_t)((value - (float)whole) * 100.0f);
    float x = draw_number(hundredths, position, size, colour, 2, 0);
    // The point is placed in world units fitted to the timers' size 2; it does not scale with size.
    draw_rect(Vec2{x + 0.5f, position.y - 1.0f}, Vec2{0.25f, 0.25f}, colour);
    draw_number(whole, Vec2{x - 1.0f, position.y}, size, colour, 1, 0);
}
