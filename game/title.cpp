// The title screen: logo, the five mode columns with their best scores, the hover highlight and the click that starts a mode.
#include "game/game.h"

// A ramp of the green channel up and back down, so any seven entries in a row (wrapping) make a smooth gradient.
static const uint32_t title_warm_colours[12] = {
    0xff0080, 0xff2480, 0xff4880, 0xff6d80, 0xff9180, 0xffb680,
    0xffda80, 0xffb680, 0xff9180, 0xff6d80, 0xff4880, 0xff2480,
};

// The logo's flash colours: dark teal at the top row, bright green at the bottom.
static const uint32_t title_cool_colours[7] = {
    0x00257f, 0x00497f, 0x006e7f, 0x00927f, 0x00b77f, 0x00db7f, 0x00ff7f,
};

constexpr int32_t warm_colour_count = 12;
constexpr int32_t cool_colour_count = 7;

// Highlight value when no mode is highlighted.
constexpr int32_t no_selection = mode_count;

constexpr uint32_t locked_title_colour = 0x777777;
constexpr uint32_t unlocked_colour = 0xffffff;
constexpr uint32_t highlighted_score_colour = 0xaaaaaa;
constexpr uint32_t logo_box_colour = 0x00ff00;
constexpr uint32_t credit_colour = 0xfffca2;
constexpr uint32_t credit_note_colour = 0xffda80;

// The mode columns: centres 35 apart from x = -70, titles at y = -16, scores 14 below.
constexpr float column_first_x = -70.0f;
constexpr float column_pitch = 35.0f;
constexpr float column_title_y = -16.0f;
constexpr float column_score_y = -30.0f;
constexpr float column_title_size = 0.2f;
constexpr float column_score_size = 3.0f;

// Block-font characters only: 'A'-'Z', '.', '/', space, and a backslash for a new line.
static const char credit_line[] = "BUILT BY THE KLONVARA CREW";
static const char credit_note[] = "ONE PADDLE. ONE BALL. FIVE GAMES.\\CLEAR EVERY BRICK TO OPEN THE NEXT\\WWW.KLONVARA.EXAMPLE";

float title_column_x(int32_t column) {
    return column_first_x + column_pitch * (float)column;
}

// The column under the paddle's target: the sum with 70 is taken in single precision, the rest in
// double, truncated toward zero, then held to the five columns.
static int32_t hovered_column(float target_x) {
    float from_first = target_x + 70.0f;
    double place = ((double)from_first + 17.5) / 35.0;
    // Held before the conversion, so that no target can make it overflow.
    if (!(place >= 0)) return 0;
    if (place >= mode_count - 1) return mode_count - 1;
    return (int32_t)place;
}

// Only a diagonal motion moves the highlight; a locked column clears it, a new unlocked one clicks.
static void update_hover(const GameInput* input) {
    if (input->mouse_dx == 0 || input->mouse_dy == 0) return;
    int32_t column = hovered_column(game.paddle.frame_target_x);
    if (game.save_record.modes[column].locked != 0) {
        game.title_selection = no_selection;
        return;
    }
    int32_t before = game.title_selection;
    game.title_selection = column;
    if (column != before) play_slot(SOUND_SELECT);
}

static void draw_mode_columns() {
    for (int32_t i = 0; i < mode_count; i++) {
        Vec2 title_position = {title_column_x(i), column_title_y};
        const ModeProgress* progress = &game.save_record.modes[i];
        if (progress->locked != 0) {
            draw_text(mode_titles[i], title_position, column_title_size, &locked_title_colour, 1, 0,
                      TEXT_ALIGN_CENTER);
            continue;
        }
        uint32_t score_colour = unlocked_colour;
        if (i == game.title_selection) {
            draw_text(mode_titles[i], title_position, column_title_size, title_warm_colours, warm_colour_count,
                      game.beat_step, TEXT_ALIGN_CENTER);
            score_colour = highlighted_score_colour;
        } else {
            draw_text(mode_titles[i], title_position, column_title_size, &unlocked_colour, 1, 0, TEXT_ALIGN_CENTER);
        }
        draw_number(progress->best_score, Vec2{title_column_x(i), column_score_y}, column_score_size, score_colour, 1, 1);
    }
}

// A press during this frame on an unlocked, highlighted mode starts it.
static void handle_click(const GameInput* input) {
    if (!(input->mouse_left.is_down && input->mouse_left.changed)) return;
    int32_t selection = game.title_selection;
    if (selection < 0 || selection >= mode_count) return;
    if (game.save_record.modes[selection].locked != 0) return;
    choose_mode((GameMode)selection);
}

// One beat in four the logo flashes: the second image, the cool gradient and the dark second word.
static void draw_logo() {
    int32_t lit = game.blink != 0;
    draw_bitmap(&bitmap_slots[lit ? logo_image_slot : logo_flash_image_slot], logo_centre, logo_half_size, 1);
    if (lit) {
        draw_text("KLON", Vec2{1, 42}, 0.64f, title_warm_colours, warm_colour_count, 6, TEXT_ALIGN_CENTER);
    } else {
        draw_text("KLON", Vec2{1, 42}, 0.64f, title_cool_colours, cool_colour_count, 0, TEXT_ALIGN_CENTER);
    }
    draw_rect(Vec2{0, 20.75f}, Vec2{11.25f, 3.1f}, logo_box_colour);
    uint32_t second_word_colour = lit ? title_warm_colours[0] : title_cool_colours[0];
    draw_text("VARA", Vec2{0.5f, 22.75f}, 0.25f, &second_word_colour, 1, 0, TEXT_ALIGN_CENTER);
}

static void draw_credits() {
    draw_text(credit_line, Vec2{0, 13}, 0.2f, &credit_colour, 1, 0, TEXT_ALIGN_CENTER);
    draw_text(credit_note, Vec2{0, 8}, 0.175f, &credit_note_colour, 1, 0, TEXT_ALIGN_CENTER);
}

void draw_title_screen(const GameInput* input) {
    clear_back_buffer(title_colour);
    draw_rect(banner_centre, banner_half_size, banner_colour);

    // Both corners cut on every call from the arena's rest size.
    float corner_x = game.arena.half_width + corner_title_inset;
    float corner_y = game.arena.half_height;
    draw_rotated_rect(Vec2{-corner_x, corner_y}, corner_half_size, corner_angle, corner_colour);
    draw_rotated_rect(Vec2{corner_x, corner_y}, corner_half_size, -corner_angle, corner_colour);

    update_hover(input);
    draw_mode_columns();
    handle_click(input);
    draw_logo();
    draw_credits();
}
