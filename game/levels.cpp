// Level start and brick layouts: the brick ring, the five modes' layouts, the ball reset, the screen switch and the mode chosen on the title.
#include "game/game.h"

#include <string.h>

// Builds the brick layout for a game and resets the shared play state around it. Choosing a mode
// stores it and switches the screen, and the switch to play moves the walls out and starts the
// level, which clears the old state before running that mode's layout. Layouts take their bricks
// from one ring in the global game state, where nonzero hits mark a slot as used. Pong and invader
// bricks keep local positions plus a pointer to an offset in the mode state, so the mode rules
// move a whole formation by changing that one offset.
const char* const invader_rows[invader_row_count] = {
    "  0     0",
    "   0   0",
    "  0000000",
    " 00 000 00",
    "00000000000",
    "0 0000000 0",
    "0 0     0 0",
    "   00 00 ",
};

// Where the walls are thrown when a game starts; they spring back during the intro.
constexpr float start_wall_side = 100.0f;
constexpr float start_wall_top = 60.0f;

// Invader figures: cell pitch, cell half size, and how far the first column sits left of the centre.
constexpr float invader_pitch = 1.6f;
// Half the pitch, so neighbouring cells touch without a gap.
constexpr float invader_cell_half = 0.8f;
constexpr float invader_left_offset = 8.8f;

// Hands out slots in ring order and wraps after the last one, so a full ring overwrites its oldest
// brick and brick_count is the next slot rather than a true count. The brick comes back zeroed,
// and the caller must set hits or the slot still reads as empty.
Brick* new_brick() {
    Brick* brick = &game.bricks[game.brick_count];
    memset(brick, 0, sizeof *brick);
    game.brick_count = game.brick_count == brick_slot_count - 1 ? 0 : game.brick_count + 1;
    return brick;
}

void reset_balls() {
    for (int32_t i = 0; i < ball_slot_count; i++) {
        Ball* ball = &game.balls[i];
        PlayingSound* hum = ball->hum_voice;
        PlayingSound* fire = ball->fire_voice;
        // The voices belong to the slot and outlive the ball: they are silenced, then their
        // pointers are carried across the memset, which would otherwise lose them.
        silence_voice(hum);
        silence_voice(fire);
        memset(ball, 0, sizeof *ball);
        ball->hum_voice = hum;
        ball->fire_voice = fire;
    }
}

static void clear_capsules() {
    for (int32_t i = 0; i < powerup_slot_count; i++) {
        game.powerups[i].kind = POWERUP_NONE;
        silence_voice(game.powerups[i].voice);
    }
}

static void end_timed_effects() {
    game.shield_time = 0;
    game.fire_time = 0;
    game.gun_charges = 0;
    game.solid_time = 0;
    game.reverse_time = 0;
    game.slow_time = 0;
}

void put_first_ball_in_play() {
    // Must come first, since it wipes slot 0 along with all the others.
    reset_balls();
    clear_capsules();
    Ball* ball = &game.balls[0];
    ball->flags |= BALL_ACTIVE;
    ball->position = ball->next_position = serve_position;
    ball->velocity = Vec2{0, -serve_speed};
    ball->radius = ball_rest_radius;
    ball->base_speed = serve_speed;
    // Gun shots copy this scale from slot 0, so it has to be set even for a plain serve.
    ball->speed_scale = 1;
    game.fresh_serve = 1;
    end_timed_effects();
}

void add_brick_grid(int32_t columns, int32_t rows, Vec2 gap, float x_shift, float y_base, Vec2 half_size,
                    float base_speed_level, Vec2* parent) {
    // The gap is a fraction of the brick's full size: half width 4.8 with gap 0.1 gives a pitch of
    // 4.8 * 2.2 = 10.56, leaving 0.96 between bricks.
    float pitch_x = half_size.x * (2 * gap.x + 2);
    float pitch_y = half_size.y * (2 * gap.y + 2);
    // Centres the columns on -x_shift, so a positive shift moves the grid left. Sixteen columns at
    // pitch 10.56 give left = 84.48 - 5.28 = 79.2, and the centres run from -79.2 to 79.2.
    float left = x_shift + (float)columns * half_size.x * (2 * gap.x + 2) * 0.5f - (gap.x + 1) * half_size.x;
    for (int32_t r = 0; r < rows; r++) {
        for (int32_t c = 0; c < columns; c++) {
            Brick* brick = new_brick();
            brick->half_size = half_size;
            brick->hits = 1;
            brick->speed_level = (float)r * 1.25f / (float)rows + base_speed_level;
            brick->parent = parent;
            // Only green varies by row. As r stays below rows the quotient stays below 255 and
            // can't spill into red; row 6 of 7 gives 218.
            brick->colour = 0xFF0080u | (uint32_t)((255 * r) / rows) << 8;
            brick->local_position = Vec2{(float)c * pitch_x - left, (float)r * pitch_y - (y_base - 2)};
        }
    }
}

void add_invader(Vec2 centre) {
    float x0 = centre.x - invader_left_offset;
    for (int32_t r = 0; r < invader_row_count; r++) {
        float y = centre.y - invader_pitch * (float)r;
        const char* row = invader_rows[r];
        for (int32_t k = 0; row[k] != 0; k++) {
            if (row[k] == ' ') continue;
            Brick* brick = new_brick();
            brick->half_size = Vec2{invader_cell_half, invader_cell_half};
            brick->local_position = Vec2{x0 + invader_pitch * (float)k, y};
            brick->hits = 1;
            brick->colour = 0xFFFFFF;
            brick->parent = &game.mode_state.invaders.formation_offset;
            // The top row gets 1.5 and the bottom row, r = 7, gets 1.0625.
            brick->speed_level = (float)(8 - r) * 0.0625f + 1;
            if (random_next() % 20 == 0) brick->drop_kind = draw_helpful_kind();
        }
    }
}

// A staggered wall: the joints of neighbouring rows are offset by half a brick; helpful capsules in
// the lowest rows, harmful ones in the highest.
static void lay_power_breakout() {
    constexpr int32_t rows = 9;
    constexpr int32_t columns = 21;
    for (int32_t b = 0; b < rows; b++) {
        for (int32_t k = 0; k < columns; k++) {
            Brick* brick = new_brick();
            brick->half_size = Vec2{4, 2};
            brick->hits = 1;
            brick->local_position.y = 4 * (float)b;
            brick->local_position.x = 8 * (float)k - 82;
            // Half-width bricks close the staggered ends, on the left in odd rows and on the right
            // in even ones, so every row spans exactly -82 to 82.
            if (b % 2 == 1 && k == 0) {
                brick->half_size.x = 2;
                brick->local_position.x = -80;
            } else if (b % 2 == 0 && k == columns - 1) {
                brick->half_size.x = 2;
                brick->local_position.x = 80;
            } else if (b % 2 == 0) {
                brick->local_position.x = 8 * (float)k - 78;
            }
            brick->speed_level = (float)b * 1.25f / 9 + 1;
            uint32_t g = (uint32_t)(255 * b) / 9;
            brick->colour = (g / 2) << 16 | g << 8 | 0xFF;
            if (b <= 2) {
                if (random_next() % 5 == 0) brick->drop_kind = draw_helpful_kind();
            } else if (b >= 6) {
                if (random_next() % 6 == 0) brick->drop_kind = draw_harmful_kind();
            }
        }
    }
}

static void lay_pong() {
    PongModeState* pong = &game.mode_state.pong;
    add_brick_grid(12, 3, Vec2{0.05f, 0.05f}, 0, -28, Vec2{1.5f, 1.5f}, 2.0f, &pong->opponent_position);
    // Half of twelve columns at pitch 3.15, which includes half a gap beyond the outer bricks;
    // update_pong stops the wall at the arena sides with it.
    pong->opponent_half_width = 18.9f;
    for (int32_t i = 0; i < brick_slot_count; i++) {
        Brick* brick = &game.bricks[i];
        if (brick->hits == 0) continue;
        if (random_next() % 3 == 0) brick->drop_kind = draw_harmful_kind();
    }
}

// Each invader brick is linked to its direct neighbours, at most four, first found first.
static void link_invader_neighbours() {
    // Stopping at the first empty slot relies on the bricks being packed from slot 0, as they are
    // just after start_level has reset the ring.
    for (int32_t i = 0; i < brick_slot_count && game.bricks[i].hits != 0; i++) {
        Brick* p = &game.bricks[i];
        // For a half size of 0.8 the reach is 1.76: direct neighbours 1.6 apart are linked,
        // diagonal ones about 2.26 apart are not.
        float reach = 2.2f * (p->half_size.x > p->half_size.y ? p->half_size.x : p->half_size.y);
        float reach2 = reach * reach;
        int32_t link_count = 0;
        for (int32_t j = 0; j < brick_slot_count && game.bricks[j].hits != 0; j++) {
            Brick* q = &game.bricks[j];
            if (q == p) continue;
            float dx = p->local_position.x - q->local_position.x;
            float dy = p->local_position.y - q->local_position.y;
            if (dx * dx + dy * dy <= reach2 && link_count < brick_link_count) p->links[link_count++] = q;
        }
    }
}

static void lay_space_invaders() {
    InvaderModeState* invaders = &game.mode_state.invaders;
    for (int32_t i = 0; i < 3; i++) {
        float y = 20 * (float)i;
        for (int32_t column = 0; column < 5; column++) add_invader(Vec2{-50 + 25 * (float)column, y});
    }
    // Twenty steps of 2.5 bring the offset from -25 to 25, past the right edge of 24.5, before the
    // first descent.
    invaders->formation_offset = Vec2{-25, 0};
    invaders->march_interval = 2.0f;
    invaders->moving_right = 1;
    link_invader_neighbours();
}

void start_level(int32_t requested_mode) {
    PlayingSound* chime = play_slot(SOUND_LEVEL_START);
    set_voice_volume(chime, 0.4f);
    game.level_start_pending = 0;
    GameMode mode = (GameMode)requested_mode;
    // Too large a request falls back to breakout, while a negative one selects last_mode.
    if (requested_mode >= mode_count) mode = MODE_BREAKOUT;
    if (requested_mode < 0) mode = last_mode;
    game.score = 0;
    game.lives = 3;
    game.mode = mode;
    // Has to precede the layouts, which write their starting values into this state.
    memset(&game.mode_state, 0, sizeof game.mode_state);
    put_first_ball_in_play();
    memset(game.bricks, 0, sizeof game.bricks);
    memset(game.particles, 0, sizeof game.particles);
    game.particle_next = 0;
    // Restarts the ring, so the layout below fills the cleared array from slot 0.
    game.brick_count = 0;
    game.bricks_destroyed = 0;

    switch (mode) {
    case MODE_BREAKOUT:
        add_brick_grid(16, 7, Vec2{0.1f, 0.1f}, 0, 3, Vec2{4.8f, 2.4f}, 1.0f, nullptr);
        break;
    case MODE_POWER_BREAKOUT:
        lay_power_breakout();
        break;
    case MODE_PONG:
        lay_pong();
        break;
    case MODE_TETRIS:
        spawn_piece(6, small_piece_half_size, 1);
        break;
    case MODE_SPACE_INVADERS:
        lay_space_invaders();
        break;
    }
}

void switch_screen(int32_t to_title) {
    game.on_title = to_title;
    shake_kick(200);
    game.intro_whoosh_played = 0;
    memset(game.brick_landed, 0, sizeof game.brick_landed);
    game.transition_time = 1.0f;
    game.start_sound_pending = 1;

    if (to_title == 1) {
        // Both music voices keep their slots; only their target volumes are swapped, here and in
        // the opposite direction below.
        voice_store(&game.title_music_voice->target_volume, 1);
        voice_store(&game.game_music_voice->target_volume, 0);
        silence_voice(game.shield_voice);
        game.shield_glow = 0;
        end_timed_effects();
        clear_capsules();
        game.score = 0;
        reset_balls();
        // One past the last valid mode index, so it matches none of the modes.
        game.title_selection = mode_count;
    } else if (to_title == 0) {
        PlayingSound* whoosh = play_slot(SOUND_TO_PLAY);
        set_voice_volume(whoosh, 0.3f);
        voice_store(&whoosh->speed, 0.8f);
        game.arena.left_x = -start_wall_side;
        game.arena.top_y = start_wall_top;
        game.arena.right_x = start_wall_side;
        start_level(game.mode);
        voice_store(&game.title_music_voice->target_volume, 0);
        voice_store(&game.game_music_voice->target_volume, 1);
    }
}

void choose_mode(GameMode mode) {
    // The mode must already be stored, because switch_screen passes game.mode to start_level.
    game.mode = mode;
    switch_screen(0);
}
