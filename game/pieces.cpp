// Falling pieces: four bricks in one of five shapes, hung on a piece position that the mode rules move.
#include "game/game.h"

constexpr int32_t piece_shape_count = 5;
constexpr int32_t piece_shape_rows = 4;
constexpr int32_t piece_cell_count = 4;

// Row r lies at y = p - r·p and column k at x = -p + k·p from the piece position (p the pitch);
// every character other than a space is a cell.
static const char* const piece_shapes[piece_shape_count][piece_shape_rows] = {
    {"", " 00", " 0", " 0"},
    {"", "  0", " 00", " 0"},
    {"", " 0", "000", ""},
    {"", "00", "00", ""},
    {"0", "0", "0", "0"},
};

// Random columns avoid the previous piece's column; after this many more draws the choice is forced.
constexpr int32_t column_redraws = 10;

// Pieces start this far above the top wall's rest height, with 5 units kept clear at each side.
constexpr float piece_start_y = 55.0f;
constexpr float column_margin = 5.0f;

// The gap between the cells of a piece.
constexpr float cell_gap = 0.25f;

// The timed spawner stops once this many pieces exist.
constexpr int32_t spawner_piece_limit = 39;

static int32_t choose_column(int32_t column, int32_t columns, int32_t last_column) {
    if (column != -1) return column;
    int32_t c = (int32_t)(random_next() % (uint32_t)columns);
    int32_t redraws = 0;
    while (c == last_column && redraws < column_redraws) {
        c = (int32_t)(random_next() % (uint32_t)columns);
        redraws += 1;
    }
    if (redraws == column_redraws) c = c + 1 >= columns - 1 ? 0 : c + 1;
    return c;
}

static uint32_t rgb(uint32_t red, uint32_t green, uint32_t blue) {
    return red << 16 | green << 8 | blue;
}

// One colour for the whole piece: one bright channel, the others dim, sometimes a second bright one.
static uint32_t choose_colour() {
    uint32_t m = random_next() % 56;
    uint32_t hi = 200 + m;
    uint32_t lo = 55 - m;
    switch (random_next() % 6) {
    case 0: return rgb(hi, lo, lo);
    case 2: return rgb(lo, hi, lo);
    case 3: return rgb(lo, lo, hi);
    case 4: return rgb(lo, 200 + random_next() % 56, hi);
    default: return rgb(lo, hi, 200 + random_next() % 56);
    }
}

// The second piece of a level and the pieces of stage 3 carry a harmful capsule in every brick;
// once drops are on, a third of the other bricks may carry a helpful one.
static int32_t choose_drop(const TetrisModeState* tetris) {
    if (tetris->piece_count == 1 || tetris->stage == 3) return draw_harmful_kind();
    if (!tetris->drops_on) return POWERUP_NONE;
    if (random_next() % 3 != 0) return POWERUP_NONE;
    return draw_helpful_kind_or_none();
}

// A request once every piece position is taken makes nothing: no bricks, no draws, no change.
void spawn_piece(int32_t column, float cell_half_size, int32_t link) {
    TetrisModeState* tetris = &game.mode_state.tetris;
    if (tetris->piece_count < 0 || tetris->piece_count >= max_pieces) return;

    float s = cell_half_size;
    int32_t columns = (int32_t)((1 / s) * 20);
    int32_t c = choose_column(column, columns, tetris->last_column);
    tetris->last_column = c;

    const char* const* shape = piece_shapes[random_next() % piece_shape_count];

    float h = game.arena.half_width;
    float w = (2 * h - 10) / (float)columns;
    tetris->piece_positions[tetris->piece_count] = Vec2{column_margin - h + w * 0.5f + (float)c * w, piece_start_y};

    uint32_t colour = choose_colour();

    float p = 2 * s + cell_gap;
    float speed_level = (float)tetris->piece_count * 0.15f + 1;
    if (speed_level > 2) speed_level = 2;
    Brick* cells[piece_cell_count] = {};
    int32_t made = 0;
    for (int32_t r = 0; r < piece_shape_rows; r++) {
        for (int32_t k = 0; shape[r][k] != 0; k++) {
            if (shape[r][k] == ' ' || made == piece_cell_count) continue;
            Brick* brick = new_brick();
            brick->hits = 1;
            brick->half_size = Vec2{s, s};
            brick->local_position = Vec2{-p + (float)k * p, p - (float)r * p};
            brick->position = brick->local_position;
            brick->colour = colour;
            brick->piece = tetris->piece_count;
            brick->speed_level = speed_level;
            brick->drop_kind = choose_drop(tetris);
            cells[made++] = brick;
        }
    }

    if (link) {
        for (int32_t i = 0; i < made; i++) {
            int32_t next_link = 0;
            for (int32_t j = 0; j < made; j++) {
                if (j != i) cells[i]->links[next_link++] = cells[j];
            }
        }
    }

    tetris->piece_count += 1;
    if (tetris->piece_count == spawner_piece_limit) tetris->spawner_on = 0;
}
