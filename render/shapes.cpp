// The anti-aliased rectangle (bricks, balls, paddle) and the rotated rectangles (particles, corner pieces, wipes).
#include "render/pixel_paths.h"

#include <math.h>

static constexpr float radians_per_degree = 0.017453292f;

// The five parts of an anti-aliased rectangle, in the order they are drawn: the left and the right
// edge column and the bottom and the top edge row, each blended by its coverage, then the inside
// filled; the four corner pixels belong to none. A part may lie partly or wholly off the buffer.
static constexpr int32_t aa_rect_parts = 5;
static constexpr int32_t aa_rect_inside = 4;

static PixelRect aa_rect_part(const AaRectStep& a, int32_t part) {
    switch (part) {
    case 0: return PixelRect{a.left, a.bottom + 1, a.left + 1, a.top};
    case 1: return PixelRect{a.right, a.bottom + 1, a.right + 1, a.top};
    case 2: return PixelRect{a.left + 1, a.bottom, a.right, a.bottom + 1};
    case 3: return PixelRect{a.left + 1, a.top, a.right, a.top + 1};
    default: return PixelRect{a.left + 1, a.bottom + 1, a.right, a.top};
    }
}

void draw_rect_aa(Vec2 centre, Vec2 half_size, uint32_t colour) {
    DrawTallyScope tally(DRAW_AA_RECT);
    if (!back_buffer_drawable()) return;
    float s = view_scale();
    Vec2 c = screen_point(centre, s);
    float shx = s * half_size.x;
    float shy = s * half_size.y;
    // Pixel j covers j - 0.5 .. j + 0.5, so the edges move half a pixel before truncation.
    float left = c.x - shx + 0.5f;
    float right = c.x + shx + 0.5f;
    float bottom = c.y - shy + 0.5f;
    float top = c.y + shy + 0.5f;
    AaRectStep a;
    a.left = trunc_to_pixel(left);
    a.right = trunc_to_pixel(right);
    a.bottom = trunc_to_pixel(bottom);
    a.top = trunc_to_pixel(top);
    a.colour = colour;
    // Each edge is covered by its share of its pixels in one direction.
    a.alpha[0] = clamp_unit(1.0f - (left - (float)a.left));
    a.alpha[1] = clamp_unit(right - (float)a.right);
    a.alpha[2] = clamp_unit(1.0f - (bottom - (float)a.bottom));
    a.alpha[3] = clamp_unit(top - (float)a.top);
    // The step's rows are those any part draws in; a part off the buffer draws in none.
    int32_t y0 = back_buffer.height, y1 = 0;
    for (int32_t part = 0; part < aa_rect_parts; part++) {
        PixelRect p = aa_rect_part(a, part);
        if (!clip_to_back_buffer(&p.x0, &p.y0, &p.x1, &p.y1)) continue;
        if (p.y0 < y0) y0 = p.y0;
        if (p.y1 > y1) y1 = p.y1;
    }
    if (y0 >= y1) return;
    DrawStep step = rows_step(STEP_AA_RECT, y0, y1);
    step.aa_rect = a;
    draw_step(step);
}

void draw_aa_rect_rows(const DrawStep& step, int32_t y0, int32_t y1) {
    const AaRectStep& a = step.aa_rect;
    // Each part over the rows drawn now, by the rows of a translucent or a solid fill of its box.
    for (int32_t part = 0; part < aa_rect_parts; part++) {
        PixelRect p = aa_rect_part(a, part);
        if (p.y0 < y0) p.y0 = y0;
        if (p.y1 > y1) p.y1 = y1;
        if (!clip_to_back_buffer(&p.x0, &p.y0, &p.x1, &p.y1)) continue;
        if (part == aa_rect_inside) {
            DrawStep inside = rows_step(STEP_FILL, p.y0, p.y1);
            inside.fill = FillStep{p.x0, p.x1, a.colour};
            draw_fill_rows(inside, p.y0, p.y1);
        } else {
            DrawStep edge = rows_step(STEP_BLEND, p.y0, p.y1);
            edge.blend = BlendStep{p.x0, p.x1, translucent_colour(a.colour, a.alpha[part]), 0, {}};
            draw_blend_rows(edge, p.y0, p.y1);
        }
    }
}

// Narrows the columns [*lo, *hi) of one row to those whose projection onto (ux, uy), measured from
// p0x, can lie within 0 .. len. It works in doubles with a margin far beyond the rounding of the float
// inside test, so every pixel that test accepts stays in the span; the test still decides each pixel.
// reach bounds |x - p0x| over the row; inverse_ux is 1 / ux (unused when ux is 0).
static void narrow_span(float ux, double inverse_ux, float uy, float len, float p0x, float fy, double reach,
                        double* lo, double* hi) {
    double margin = 1e-5 * (reach + fabs((double)fy) + (double)len) + 1e-5;
    double base = (double)uy * (double)fy;
    if (ux == 0.0f) {
        if (base < -margin || base > (double)len + margin) *hi = *lo;
        return;
    }
    double xa = (double)p0x + (-margin - base) * inverse_ux;
    double xb = (double)p0x + ((double)len + margin - base) * inverse_ux;
    if (xa > xb) {
        double swap = xa;
        xa = xb;
        xb = swap;
    }
    if (xa - 1.0 > *lo) *lo = xa - 1.0;
    if (xb + 2.0 < *hi) *hi = xb + 2.0;
}

// Rows this far ahead are fetched while one is drawn: a small shape waits on its rows' cache lines.
// A wide one streams through its rows, which the processor fetches well by itself.
static constexpr int32_t rows_fetched_ahead = 6;
static constexpr int32_t widest_fetched_box = 256;

// Asks for the cache lines of columns first .. end-1 of row y, to be written soon.
static void fetch_row(int32_t y, int32_t first, int32_t end) {
    const uint32_t* row = back_buffer.pixels + (size_t)y * (size_t)back_buffer.width;
    for (int32_t x = first; x < end; x += 16) __builtin_prefetch(row + x, 1);
    __builtin_prefetch(row + end - 1, 1);
}

// Both rotated fills: the inside test projects each pixel onto the rectangle's own edge directions.
static void fill_rotated(Vec2 centre, Vec2 half_size, float angle_degrees, uint32_t colour, float alpha,
                         int32_t blend) {
    if (!back_buffer_drawable()) return;
    int32_t width = back_buffer.width;
    int32_t height = back_buffer.height;
    float radians = angle_degrees * radians_per_degree;
    float c = cosf(radians);
    float sn = sinf(radians);

    const Vec2 offsets[4] = {{-half_size.x, -half_size.y},
                             {half_size.x, -half_size.y},
                             {half_size.x, half_size.y},
                             {-half_size.x, half_size.y}};
    float s = view_scale();
    Vec2 corners[4];
    int32_t min_x = width, max_x = 0, min_y = height, max_y = 0;
    for (int32_t i = 0; i < 4; i++) {
        Vec2 o = offsets[i];
        Vec2 world = {centre.x + (o.x * c - o.y * sn), centre.y + (o.x * sn + o.y * c)};
        Vec2 p = screen_point(world, s);
        corners[i] = p;
        int32_t x_low = trunc_to_pixel(p.x), x_high = trunc_to_pixel(p.x + 1.0f);
        int32_t y_low = trunc_to_pixel(p.y), y_high = trunc_to_pixel(p.y + 1.0f);
        if (x_low < min_x) min_x = x_low;
        if (x_high > max_x) max_x = x_high;
        if (y_low < min_y) min_y = y_low;
        if (y_high > max_y) max_y = y_high;
    }
    min_x = clamp_int(min_x, 0, width);
    max_x = clamp_int(max_x, 0, width);
    min_y = clamp_int(min_y, 0, height);
    max_y = clamp_int(max_y, 0, height);

    Vec2 p0 = corners[0];
    Vec2 e1 = {corners[1].x - p0.x, corners[1].y - p0.y};
    Vec2 e3 = {corners[3].x - p0.x, corners[3].y - p0.y};
    float len1 = sqrtf(e1.x * e1.x + e1.y * e1.y);
    float len3 = sqrtf(e3.x * e3.x + e3.y * e3.y);
    if (!(len1 > 0.0f) || !(len3 > 0.0f)) return;  // a flat rectangle covers no pixel
    Vec2 u1 = {e1.x / len1, e1.y / len1};
    Vec2 u3 = {e3.x / len3, e3.y / len3};

    // The box's first column and row only hold the truncated corners themselves, so they are skipped;
    // where the box was clipped at the buffer's left or bottom edge, column or row 0 can lie inside
    // the rectangle and is scanned.
    int32_t first_x = min_x > 0 ? min_x + 1 : 0;
    int32_t first_y = min_y > 0 ? min_y + 1 : 0;
    if (first_x >= max_x || first_y >= max_y) return;

    DrawStep step = rows_step(blend ? STEP_ROTATED_BLEND : STEP_ROTATED, first_y, max_y);
    step.rotated = RotatedStep{first_x, max_x, colour, clamp_unit(alpha), p0.x, p0.y, u1.x, u1.y, u3.x, u3.y, len1, len3};
    draw_step(step);
}

void draw_rotated_rows(const DrawStep& step, int32_t y0, int32_t y1) {
    const RotatedStep& t = step.rotated;
    int32_t first_x = t.first_x, max_x = t.max_x;
    RotatedRow r;
    r.row_width = back_buffer.width;
    r.p0x = t.p0x;
    r.u1x = t.u1x;
    r.u3x = t.u3x;
    r.len1 = t.len1;
    r.len3 = t.len3;
    r.blend = step.kind == STEP_ROTATED_BLEND;
    r.colour = t.colour;
    r.translucent = translucent_colour(t.colour, t.alpha);
    double inverse_u1x = t.u1x != 0.0f ? 1.0 / (double)t.u1x : 0.0;
    double inverse_u3x = t.u3x != 0.0f ? 1.0 / (double)t.u3x : 0.0;
    double left_reach = fabs((double)first_x - (double)t.p0x);
    double right_reach = fabs((double)max_x - (double)t.p0x);
    double reach = left_reach > right_reach ? left_reach : right_reach;
    int32_t fetch = max_x - first_x <= widest_fetched_box;
    for (int32_t y = y0; fetch && y < y1 && y < y0 + rows_fetched_ahead; y++) fetch_row(y, first_x, max_x);
    for (int32_t y = y0; y < y1; y++) {
        uint32_t* row = back_buffer.pixels + (size_t)y * (size_t)r.row_width;
        if (fetch && y + rows_fetched_ahead < y1) fetch_row(y + rows_fetched_ahead, first_x, max_x);
        float fy = (float)y - t.p0y;
        // Only the part of the row that can be inside is tested, not the whole box.
        double lo = (double)first_x, hi = (double)max_x;
        narrow_span(r.u1x, inverse_u1x, t.u1y, r.len1, r.p0x, fy, reach, &lo, &hi);
        narrow_span(r.u3x, inverse_u3x, t.u3y, r.len3, r.p0x, fy, reach, &lo, &hi);
        if (!(lo < hi)) continue;
        // Pixel x is inside when a = u1 · (x - p0) and b = u3 · (x - p0) lie within the edge lengths.
        r.a_row = t.u1y * fy;
        r.b_row = t.u3y * fy;
        // lo and hi lie within 0 .. width here, so truncation is floor and one more makes ceil.
        int32_t span_first = (int32_t)lo;
        if ((double)span_first < lo) span_first++;
        pixel_kernels->rotated(row, span_first, (int32_t)hi, &r);
    }
}

void draw_rotated_rect(Vec2 centre, Vec2 half_size, float angle_degrees, uint32_t colour) {
    DrawTallyScope tally(DRAW_ROTATED);
    fill_rotated(centre, half_size, angle_degrees, colour, 1.0f, 0);
}

void draw_rotated_rect_alpha(Vec2 centre, Vec2 half_size, float angle_degrees, uint32_t colour, float alpha) {
    DrawTallyScope tally(DRAW_ROTATED_ALPHA);
    fill_rotated(centre, half_size, angle_degrees, colour, alpha, 1);
}
