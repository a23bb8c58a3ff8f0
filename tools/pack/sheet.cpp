// The contact sheet: every picture of a pack drawn by the game's own renderer, at the sizes and over
// the backgrounds the game draws it on, each slot in a labelled region of one PNG.
#include "tools/pack/packfile.h"

#include "game/game.h"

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

// Copies a box of the canvas into the sheet with its top left corner at (x, y); returns its width.
// With sheet null only the size is measured.
int32_t place(Sheet* sheet, const PixelBox& box, int32_t x, int32_t y, int32_t* height) {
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
            sheet->pixels[(size_t)to_row * sheet->width + to_col] =
                back_buffer.pixels[(size_t)from_row * back_buffer.width + box.x0 + col];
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

// A falling capsule in the middle of a mode's arena, or just above the paddle over the shield glow.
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
    if (draw) draw_bitmap(&bitmap_slots[slot], centre, capsule_half_size, 1.0f);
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

}  // namespace

int32_t contact_sheet_png(const std::vector<uint8_t>& pack, std::vector<uint8_t>* png,
                          SheetRegion regions[bitmap_slot_count], std::string* problems) {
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
