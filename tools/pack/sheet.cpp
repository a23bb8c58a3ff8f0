// The contact sheet: every picture of a pack drawn by the game's own renderer, at the sizes and over
// the backgrounds the game draws it on, each slot in a labelled region of one PNG.
#include "tools/pack/packfile.h"

#include "game/game.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace {

// The window heights the sheet draws at: a small window (an icon of about 7 pixels), 720 lines
// (about 29) and 1080 lines (about 43). Each is 16:9.
constexpr int32_t sheet_view_lines[3] = {180, 720, 1080};
constexpr int32_t label_view_lines = 720;
constexpr int32_t largest_view_lines = 1080;

constexpr uint32_t sheet_colour = 0x1c1c1c;
constexpr uint32_t label_colour = 0xe0e0e0;
constexpr uint32_t note_colour = 0x9a9a9a;
constexpr float label_size = 0.12f;     // block-font size on the 720-line label canvas
constexpr int32_t gap = 8;              // pixels between pieces of the sheet
constexpr int32_t label_width = 270;    // the label column on the left of every row

// What each picture slot is for, as the label under its number says it ('\\' starts a line).
const char* const slot_uses[bitmap_slot_count] = {
    "SHIELD\\CAPSULE AND\\EFFECT ROW", "GUN\\CAPSULE AND\\EFFECT ROW", "FIRE\\CAPSULE AND\\EFFECT ROW",
    "REVERSE\\CAPSULE AND\\EFFECT ROW", "SKULL\\CAPSULE ONLY", "SLOW\\CAPSULE AND\\EFFECT ROW",
    "SOLID\\CAPSULE AND\\EFFECT ROW", "TITLE LOGO", "TITLE LOGO\\WHILE IT FLASHES",
};

// The sheet itself: 0x00RRGGBB pixels, top row first.
struct Sheet {
    int32_t width, height;
    std::vector<uint32_t> pixels;
};

// The deficiencies' simulation (Machado, Oliveira and Fernandes 2009, full severity): a matrix on
// linear red, green and blue, by vision.
const float vision_matrices[vision_count][3][3] = {
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {{0.152286f, 1.052583f, -0.204868f}, {0.114503f, 0.786281f, 0.099216f}, {-0.003882f, -0.048116f, 1.051998f}},
    {{0.367322f, 0.860646f, -0.227968f}, {0.280085f, 0.672501f, 0.047413f}, {-0.011820f, 0.042940f, 0.968881f}},
    {{1.255528f, -0.076749f, -0.178779f}, {-0.078411f, 0.930809f, 0.147602f}, {0.004733f, 0.691367f, 0.303900f}},
};

const char* const vision_names[vision_count] = {"normal", "protanopia", "deuteranopia", "tritanopia"};

// sRGB channel (0 .. 255) to linear light and back.
double linear_channel(uint32_t value) {
    double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4);
}

uint32_t encoded_channel(double linear) {
    linear = linear < 0 ? 0 : linear > 1 ? 1 : linear;
    double c = linear <= 0.0031308 ? 12.92 * linear : 1.055 * pow(linear, 1 / 2.4) - 0.055;
    return (uint32_t)lround(c * 255.0);
}

void linear_rgb(uint32_t colour, double rgb[3]) {
    rgb[0] = linear_channel((colour >> 16) & 0xff);
    rgb[1] = linear_channel((colour >> 8) & 0xff);
    rgb[2] = linear_channel(colour & 0xff);
}

double relative_luminance(uint32_t colour) {
    double rgb[3];
    linear_rgb(colour, rgb);
    return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
}

double contrast_ratio(uint32_t a, uint32_t b) {
    double la = relative_luminance(a), lb = relative_luminance(b);
    return la > lb ? (la + 0.05) / (lb + 0.05) : (lb + 0.05) / (la + 0.05);
}

// CIE L*a*b* under D65.
void lab(uint32_t colour, double out[3]) {
    double rgb[3];
    linear_rgb(colour, rgb);
    double xyz[3] = {(0.4124 * rgb[0] + 0.3576 * rgb[1] + 0.1805 * rgb[2]) / 0.95047,
                     0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2],
                     (0.0193 * rgb[0] + 0.1192 * rgb[1] + 0.9505 * rgb[2]) / 1.08883};
    for (double& v : xyz) v = v > 0.008856 ? cbrt(v) : 7.787 * v + 16.0 / 116.0;
    out[0] = 116 * xyz[1] - 16;
    out[1] = 500 * (xyz[0] - xyz[1]);
    out[2] = 200 * (xyz[1] - xyz[2]);
}

double colour_difference(uint32_t a, uint32_t b) {
    double la[3], lb[3];
    lab(a, la);
    lab(b, lb);
    return sqrt((la[0] - lb[0]) * (la[0] - lb[0]) + (la[1] - lb[1]) * (la[1] - lb[1]) + (la[2] - lb[2]) * (la[2] - lb[2]));
}

// The canvas the game draws into: a 16:9 back buffer of the given height.
std::vector<uint32_t> canvas_pixels((size_t)largest_view_lines * largest_view_lines * 16 / 9);

// Whether scenes are drawn; the first pass of the layout only measures (the sizes of the pieces
// follow from the view alone).
int32_t drawing = 0;

// Sets the canvas up for one scene. Returns 0 when the scene need not be drawn.
int32_t begin_canvas(int32_t lines, uint32_t colour) {
    back_buffer.height = lines;
    back_buffer.width = lines * 16 / 9;
    back_buffer.pixels = canvas_pixels.data();
    shake_offset = Vec2{0, 0};
    if (drawing) fill_pixel_rect(0, 0, back_buffer.width, back_buffer.height, colour);
    return drawing;
}

// A box of canvas pixels: columns x0 .. x1-1, rows y0 .. y1-1 counted from the bottom.
struct PixelBox {
    int32_t x0, y0, x1, y1;
};

// The canvas pixels of a world rectangle, widened by margin pixels on every side and held to the canvas.
PixelBox world_box(Vec2 centre, Vec2 half_size, int32_t margin) {
    Vec2 low = world_to_screen(Vec2{centre.x - half_size.x, centre.y - half_size.y});
    Vec2 high = world_to_screen(Vec2{centre.x + half_size.x, centre.y + half_size.y});
    PixelBox box = {(int32_t)low.x - margin, (int32_t)low.y - margin, (int32_t)high.x + 1 + margin,
                    (int32_t)high.y + 1 + margin};
    if (box.x0 < 0) box.x0 = 0;
    if (box.y0 < 0) box.y0 = 0;
    if (box.x1 > back_buffer.width) box.x1 = back_buffer.width;
    if (box.y1 > back_buffer.height) box.y1 = back_buffer.height;
    return box;
}

// Copies a box of the canvas into the sheet with its top left corner at (x, y), as seen with vision;
// returns its width. With sheet null only the size is measured.
int32_t place(Sheet* sheet, const PixelBox& box, int32_t x, int32_t y, int32_t* height,
              Vision vision = VISION_NORMAL) {
    int32_t w = box.x1 - box.x0, h = box.y1 - box.y0;
    if (height) *height = h;
    if (!sheet) return w;
    for (int32_t row = 0; row < h; row++) {
        int32_t from_row = box.y1 - 1 - row;   // the canvas's rows run bottom-up
        int32_t to_row = y + row;
        if (to_row < 0 || to_row >= sheet->height) continue;
        for (int32_t col = 0; col < w; col++) {
            int32_t to_col = x + col;
            if (to_col < 0 || to_col >= sheet->width) continue;
            uint32_t colour = back_buffer.pixels[(size_t)from_row * back_buffer.width + box.x0 + col];
            sheet->pixels[(size_t)to_row * sheet->width + to_col] =
                vision == VISION_NORMAL ? colour : seen_colour(colour & 0xffffff, vision);
        }
    }
    return w;
}

// Block-font text on the sheet's colour, drawn on the label canvas; returns its height in pixels.
int32_t place_text(Sheet* sheet, const char* text, uint32_t colour, int32_t x, int32_t y) {
    int32_t draw = begin_canvas(label_view_lines, sheet_colour);
    float size = label_size;
    float scale = view_scale();
    // Top left of the canvas, in world units, with room for the first row's blocks.
    Vec2 origin = {-(float)back_buffer.width / (2 * scale) + 2 * size, (float)back_buffer.height / (2 * scale) - 2 * size};
    if (draw) draw_text(text, origin, size, &colour, 1, 0, TEXT_ALIGN_LEFT);
    int32_t lines = 1;
    for (const char* c = text; *c; c++) lines += *c == '\\';
    int32_t height = (int32_t)(scale * (text_line_pitch(size) * (float)lines)) + 2;
    PixelBox box = {0, back_buffer.height - height, label_width, back_buffer.height};
    int32_t placed_height = 0;
    place(sheet, box, x, y, &placed_height);
    return placed_height;
}

// The slot's number in the game's numerals, then its use.
int32_t place_label(Sheet* sheet, int32_t slot, int32_t x, int32_t y) {
    int32_t draw = begin_canvas(label_view_lines, sheet_colour);
    float scale = view_scale();
    float digit_size = 2.0f;
    Vec2 at = {-(float)back_buffer.width / (2 * scale) + 2 * digit_size, (float)back_buffer.height / (2 * scale) - 2 * digit_size};
    if (draw) draw_number(slot, at, digit_size, label_colour, 1, 0);
    int32_t digits_height = (int32_t)(4 * digit_size * scale);
    PixelBox box = {0, back_buffer.height - digits_height, label_width, back_buffer.height};
    place(sheet, box, x, y, nullptr);
    return digits_height + place_text(sheet, slot_uses[slot], note_colour, x, y + digits_height + 2);
}

// The game's world at rest: arena walls, paddle line, no effect running.
void reset_world() {
    game.arena.half_width = arena_rest_half_width;
    game.arena.half_height = arena_rest_half_height;
    game.arena.left_x = -arena_rest_half_width;
    game.arena.right_x = arena_rest_half_width;
    game.arena.top_y = arena_rest_half_height;
    game.paddle.position = Vec2{0, paddle_base_y};
    for (const CapsuleKind& kind : capsule_kinds) {
        if (kind.timer) game.*kind.timer = 0;
    }
    game.shield_glow = 0;
    game.gun_charges = 0;
}

// A falling capsule in the middle of a mode's arena, or just above the paddle over the shield glow;
// with slot -1, what lies behind it.
PixelBox draw_capsule(int32_t slot, int32_t mode, int32_t over_glow, int32_t lines) {
    int32_t draw = begin_canvas(lines, mode_colours[mode].arena_colour);
    reset_world();
    Vec2 centre = {0, 0};
    if (over_glow) centre.y = paddle_base_y + paddle_rest_half_size.y + capsule_half_size.y;
    if (draw && over_glow) {
        game.shield_time = 1;
        game.shield_glow = 1;
        update_shield_glow(0);
    }
    if (draw && slot >= 0) draw_bitmap(&bitmap_slots[slot], centre, capsule_half_size, 1.0f);
    return world_box(centre, capsule_half_size, 3);
}

// The capsule kind whose icon is in slot, or POWERUP_NONE.
int32_t kind_of_icon(int32_t slot) {
    for (int32_t kind = POWERUP_SHIELD; kind < powerup_kind_count; kind++)
        if (capsule_kinds[kind].icon == slot) return kind;
    return POWERUP_NONE;
}

// The effect column with only this icon's effect running, in the lower left corner of the arena.
// Returns 0 when the kind has no row (the skull acts at once).
int32_t draw_effect_row(int32_t slot, int32_t mode, int32_t lines, PixelBox* box) {
    int32_t draw = begin_canvas(lines, mode_colours[mode].arena_colour);
    reset_world();
    int32_t kind = kind_of_icon(slot);
    float GameState::*timer = capsule_kinds[kind].timer;
    if (timer) {
        game.*timer = 5;
    } else if (kind == POWERUP_GUN) {
        game.gun_charges = 3;
    } else {
        return 0;
    }
    if (draw) draw_effect_column();
    // The first row sits on the bottom of the arena at its left wall; the readout follows the icon.
    Vec2 corner = {-arena_rest_half_width, -arena_rest_half_height};
    *box = world_box(Vec2{corner.x + 12, corner.y}, Vec2{12, capsule_half_size.y}, 3);
    return 1;
}

// The title screen with the logo lit (logo_image_slot) or flashing (logo_flash_image_slot), cut round
// the logo.
PixelBox draw_logo(int32_t slot, int32_t lines) {
    int32_t draw = begin_canvas(lines, title_colour);
    reset_world();
    game.blink = slot == logo_image_slot;
    GameInput still = {};
    if (draw) draw_title_screen(&still);
    return world_box(logo_centre, logo_half_size, 6);
}

static_assert(logo_flash_image_slot == bitmap_slot_count - 1, "the icons and the two logos fill every picture slot");

// Lays the whole sheet out; with sheet null only measures it. Returns the sheet's size.
void lay_out(Sheet* sheet, SheetRegion regions[bitmap_slot_count], int32_t* width, int32_t* height) {
    int32_t y = gap, widest = 0;

    // Column heads: the modes, whose arena colours the capsules fall over.
    int32_t cell_width = 0;
    {
        int32_t was_drawing = drawing;
        drawing = 0;
        int32_t x = 0, h = 0;
        for (int32_t lines : sheet_view_lines) x += place(nullptr, draw_capsule(0, 0, 0, lines), 0, 0, &h) + gap;
        PixelBox row;
        if (draw_effect_row(0, 0, sheet_view_lines[1], &row)) {
            int32_t w = place(nullptr, row, 0, 0, &h);
            cell_width = x > w + gap ? x : w + gap;
        } else {
            cell_width = x;
        }
        drawing = was_drawing;
    }
    int32_t head_height = 0;
    for (int32_t m = 0; m < mode_count; m++) {
        int32_t h = place_text(sheet, mode_titles[m], label_colour, label_width + gap + m * (cell_width + gap), y);
        head_height = h > head_height ? h : head_height;
    }
    y += head_height + gap;

    // The icons, every slot before the logo's: per mode, the capsule at every size plainly and over
    // the shield glow, then the effect row at 720 lines.
    for (int32_t slot = 0; slot < logo_image_slot; slot++) {
        int32_t top = y, bottom = y;
        int32_t label_bottom = y + place_label(sheet, slot, gap, y);
        for (int32_t m = 0; m < mode_count; m++) {
            int32_t cell_x = label_width + gap + m * (cell_width + gap);
            int32_t line_y = y;
            for (int32_t over_glow = 0; over_glow < 2; over_glow++) {
                int32_t x = cell_x, tallest = 0;
                for (int32_t lines : sheet_view_lines) {
                    int32_t h = 0;
                    x += place(sheet, draw_capsule(slot, m, over_glow, lines), x, line_y, &h) + gap;
                    tallest = h > tallest ? h : tallest;
                }
                line_y += tallest + gap / 2;
            }
            // At 720 lines, plainly and over the glow, as seen with each deficiency.
            for (int32_t over_glow = 0; over_glow < 2; over_glow++) {
                int32_t x = cell_x, h = 0;
                for (int32_t vision = VISION_PROTANOPIA; vision < vision_count; vision++)
                    x += place(sheet, draw_capsule(slot, m, over_glow, sheet_view_lines[1]), x, line_y, &h,
                               (Vision)vision) + gap;
                line_y += h + gap / 2;
            }
            PixelBox row;
            if (draw_effect_row(slot, m, sheet_view_lines[1], &row)) {
                int32_t h = 0;
                place(sheet, row, cell_x, line_y, &h);
                line_y += h;
            }
            bottom = line_y > bottom ? line_y : bottom;
            widest = cell_x + cell_width > widest ? cell_x + cell_width : widest;
        }
        bottom = label_bottom > bottom ? label_bottom : bottom;
        regions[slot] = SheetRegion{0, top, 0, bottom - top};
        y = bottom + 2 * gap;
    }

    // The logo pictures at every size, on the title screen's banner.
    for (int32_t slot = logo_image_slot; slot <= logo_flash_image_slot; slot++) {
        int32_t top = y, bottom = y + place_label(sheet, slot, gap, y);
        int32_t x = label_width + gap;
        for (int32_t lines : sheet_view_lines) {
            int32_t h = 0;
            x += place(sheet, draw_logo(slot, lines), x, y, &h) + gap;
            bottom = y + h > bottom ? y + h : bottom;
        }
        widest = x > widest ? x : widest;
        regions[slot] = SheetRegion{0, top, 0, bottom - top};
        y = bottom + 2 * gap;
    }
    *width = widest + gap;
    *height = y;
    for (int32_t slot = 0; slot < bitmap_slot_count; slot++) regions[slot].width = *width;
}

// Every colour behind a falling capsule: each arena, and the shield glow where a capsule meets the
// paddle, as the game draws them at 1080 lines.
std::vector<uint32_t> capsule_backgrounds() {
    std::vector<uint32_t> colours;
    for (int32_t m = 0; m < mode_count; m++) {
        for (int32_t over_glow = 0; over_glow < 2; over_glow++) {
            PixelBox box = draw_capsule(-1, m, over_glow, largest_view_lines);
            for (int32_t y = box.y0; y < box.y1; y++)
                for (int32_t x = box.x0; x < box.x1; x++) {
                    uint32_t colour = back_buffer.pixels[(size_t)y * back_buffer.width + x] & 0xffffff;
                    bool known = false;
                    for (uint32_t c : colours) known = known || c == colour;
                    if (!known) colours.push_back(colour);
                }
        }
    }
    return colours;
}

// An icon's pixel as 0xRRGGBB, and whether it is opaque (outside the picture counts as clear).
bool opaque_at(const Bitmap& icon, int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < icon.width && y < icon.height && (icon.pixels[(size_t)y * icon.width + x] >> 24) >= 128;
}

uint32_t colour_at(const Bitmap& icon, int32_t x, int32_t y) {
    return icon.pixels[(size_t)y * icon.width + x] & 0xffffff;
}

// The worst, over the backgrounds, of the better contrast of each outline pixel and the one inside it.
float edge_contrast(const Bitmap& icon, const std::vector<uint32_t>& backgrounds) {
    double worst = 0;
    bool any = false;
    for (int32_t y = 0; y < icon.height; y++) {
        for (int32_t x = 0; x < icon.width; x++) {
            if (!opaque_at(icon, x, y)) continue;
            if (opaque_at(icon, x - 1, y) && opaque_at(icon, x + 1, y) && opaque_at(icon, x, y - 1) && opaque_at(icon, x, y + 1))
                continue;
            // The outline is the outer pixel and the two inside it, toward the centre along the
            // axis it lies farther out on (a line drawn one pixel wide may take two on a slant).
            int32_t dx = 2 * x + 1 - icon.width, dy = 2 * y + 1 - icon.height;
            int32_t step_x = abs(dx) >= abs(dy) ? (dx > 0 ? -1 : 1) : 0, step_y = step_x ? 0 : (dy > 0 ? -1 : 1);
            for (uint32_t background : backgrounds) {
                double best = 0;
                for (int32_t k = 0; k < 3 && opaque_at(icon, x + k * step_x, y + k * step_y); k++)
                    best = fmax(best, contrast_ratio(colour_at(icon, x + k * step_x, y + k * step_y), background));
                if (!any || best < worst) worst = best;
                any = true;
            }
        }
    }
    return (float)worst;
}

// The commonest coloured (not grey: its channels at least 48 apart) opaque colour of an icon.
uint32_t main_colour(const Bitmap& icon) {
    std::vector<uint32_t> colours, counts;
    for (int32_t y = 0; y < icon.height; y++)
        for (int32_t x = 0; x < icon.width; x++) {
            if (!opaque_at(icon, x, y)) continue;
            uint32_t colour = colour_at(icon, x, y);
            uint32_t r = colour >> 16, g = (colour >> 8) & 0xff, b = colour & 0xff;
            uint32_t high = r > g ? (r > b ? r : b) : (g > b ? g : b), low = r < g ? (r < b ? r : b) : (g < b ? g : b);
            if (high - low < 48) continue;
            size_t i = 0;
            while (i < colours.size() && colours[i] != colour) i++;
            if (i == colours.size()) {
                colours.push_back(colour);
                counts.push_back(0);
            }
            counts[i]++;
        }
    size_t best = 0;
    for (size_t i = 1; i < counts.size(); i++) best = counts[i] > counts[best] ? i : best;
    return colours.empty() ? 0 : colours[best];
}

void read_capsules(CapsuleReadings* readings) {
    *readings = CapsuleReadings{};
    std::vector<uint32_t> backgrounds = capsule_backgrounds();
    for (int32_t slot = 0; slot < logo_image_slot; slot++) {
        if (bitmap_slots[slot].pixels) readings->edge_contrast[slot] = edge_contrast(bitmap_slots[slot], backgrounds);
    }
    for (int32_t vision = 0; vision < vision_count; vision++) {
        double smallest = -1;
        for (int32_t good = POWERUP_SHIELD; good < powerup_kind_count; good++) {
            for (int32_t bad = POWERUP_SHIELD; bad < powerup_kind_count; bad++) {
                if (!powerup_helps(good) || powerup_helps(bad)) continue;
                const Bitmap& a = bitmap_slots[capsule_kinds[good].icon];
                const Bitmap& b = bitmap_slots[capsule_kinds[bad].icon];
                if (!a.pixels || !b.pixels) continue;
                double d = colour_difference(seen_colour(main_colour(a), (Vision)vision),
                                             seen_colour(main_colour(b), (Vision)vision));
                if (smallest < 0 || d < smallest) smallest = d;
            }
        }
        readings->kind_difference[vision] = smallest < 0 ? 0.0f : (float)smallest;
    }
}

}  // namespace

uint32_t seen_colour(uint32_t colour, Vision vision) {
    double rgb[3];
    linear_rgb(colour, rgb);
    const float (*m)[3] = vision_matrices[vision];
    uint32_t out = 0;
    for (int32_t row = 0; row < 3; row++)
        out = out << 8 | encoded_channel(m[row][0] * rgb[0] + m[row][1] * rgb[1] + m[row][2] * rgb[2]);
    return out;
}

const char* vision_name(Vision vision) {
    return vision_names[vision];
}

int32_t contact_sheet_png(const std::vector<uint8_t>& pack, std::vector<uint8_t>* png,
                          SheetRegion regions[bitmap_slot_count], std::string* problems,
                          CapsuleReadings* readings) {
    problems->clear();
    for (int32_t slot = 0; slot < bitmap_slot_count; slot++) {
        free_bitmap_pixels(&bitmap_slots[slot]);
        PackedEntry entry = packed_entry(pack, pack_first_image_position + slot);
        if (entry.size == 0 || entry.size > UINT32_MAX ||
            !decode_png(entry.payload, (uint32_t)entry.size, &bitmap_slots[slot]))
            *problems += "image " + std::to_string(slot) + " does not decode: its places stay empty\n";
    }
    BackBuffer saved = back_buffer;
    Sheet sheet = {};
    drawing = 0;
    lay_out(nullptr, regions, &sheet.width, &sheet.height);
    sheet.pixels.assign((size_t)sheet.width * sheet.height, sheet_colour);
    drawing = 1;
    lay_out(&sheet, regions, &sheet.width, &sheet.height);
    if (readings) read_capsules(readings);
    back_buffer = saved;

    std::vector<uint8_t> rgba((size_t)sheet.width * sheet.height * 4);
    for (size_t i = 0; i < sheet.pixels.size(); i++) {
        rgba[4 * i + 0] = (uint8_t)(sheet.pixels[i] >> 16);
        rgba[4 * i + 1] = (uint8_t)(sheet.pixels[i] >> 8);
        rgba[4 * i + 2] = (uint8_t)sheet.pixels[i];
        rgba[4 * i + 3] = 255;
    }
    *png = png_file_bytes(rgba.data(), sheet.width, sheet.height);
    for (int32_t slot = 0; slot < bitmap_slot_count; slot++) free_bitmap_pixels(&bitmap_slots[slot]);
    return !png->empty();
}
