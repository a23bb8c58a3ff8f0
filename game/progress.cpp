// Scoring and progress: points per brick, the falling-pieces stages, level clears, lives, their display and the save file.
#include "game/game.h"

#include <string.h>

// Every brick lost speeds the invaders' march up by this fraction of its interval.
constexpr float march_speed_up_per_brick = 0.0005f;

// Falling pieces: the spawner's pace in stages 1 and 4.
constexpr float first_spawner_interval = 1.0f;
constexpr float last_spawner_interval = 0.5f;

// The falling-pieces level moves through its stages as the board empties. Returns 1 when the
// level-clear test follows.
static int32_t advance_tetris_stage() {
    TetrisModeState* tetris = &game.mode_state.tetris;
    if (game.bricks_destroyed == game.brick_count) {
        if (tetris->stage == 3) {
            tetris->stage = 4;
            spawn_piece(-1, small_piece_half_size, 1);
            tetris->spawner_interval = last_spawner_interval;
            tetris->spawner_on = 1;
            tetris->drops_on = 1;
        }
        if (tetris->piece_count == 1) {
            tetris->big_pieces_pending += 1;
            return 0;
        }
        if (tetris->stage == 2) {
            tetris->big_pieces_pending += 2;
            tetris->step_timer = 0;
            PlayingSound* phase = play_slot(SOUND_STEP);
            set_voice_volume(phase, 0.2f);
            tetris->stage = 3;
        }
        return tetris->drops_on != 0;
    }
    if (game.bricks_destroyed + 1 == game.brick_count && tetris->piece_count == 2) {
        tetris->stage += 1;
        tetris->spawner_interval = first_spawner_interval;
        tetris->spawner_on = 1;
        return 0;
    }
    return tetris->drops_on != 0;
}

// The next mode's level starts at the end of this frame; the save file is rewritten only when the
// clear unlocked a mode or beat the mode's best score.
static void clear_level() {
    game.level_start_mode = game.mode + 1;
    game.level_start_pending = 1;

    int32_t changed = 0;
    int32_t finished = 0;
    if (game.mode < last_mode) {
        ModeProgress* next = &game.save_record.modes[game.mode + 1];
        if (next->locked != 0) {
            next->locked = 0;
            changed = 1;
        }
    } else {
        finished = 1;
    }

    ModeProgress* progress = &game.save_record.modes[game.mode];
    if (game.score > progress->best_score) {
        progress->best_score = game.score;
        changed = 1;
    }
    if (changed) write_save_record();

    game.score = 0;
    if (finished) switch_screen(1);
}

void record_destroyed_brick() {
    game.bricks_destroyed += 1;
    game.score += game.lives + game.combo;
    game.combo += 1;

    if (game.mode == MODE_SPACE_INVADERS) {
        InvaderModeState* invaders = &game.mode_state.invaders;
        invaders->march_interval -= invaders->march_interval * march_speed_up_per_brick;
    } else if (game.mode == MODE_TETRIS) {
        if (!advance_tetris_stage()) return;
    }

    if (game.bricks_destroyed == game.brick_count) clear_level();
}

void lose_life(int32_t restart) {
    shake_kick(200);
    game.lives -= 1;
    if (restart == 0 && game.lives != 0) {
        game.serve_pending = 1;
        return;
    }
    // One level start per frame: a clear already asked for stands (its save file is written), and a
    // restart already asked for has sounded, however many lives the frame goes on to lose.
    if (game.level_start_pending) return;
    PlayingSound* lost = play_slot(SOUND_LEVEL_LOST);
    set_voice_volume(lost, 0.35f);
    game.level_start_mode = game.mode;
    game.level_start_pending = 1;
}

static void set_save_defaults() {
    memset(&game.save_record, 0, sizeof game.save_record);
    game.save_record.valid = 1;
    for (int32_t m = 0; m < mode_count; m++) game.save_record.modes[m].locked = m == MODE_BREAKOUT ? 0 : 1;
}

// Only the first 44 bytes of the file matter; the bytes a shorter file lacks count as 0.
void load_save_record() {
    set_save_defaults();
    uint8_t bytes[sizeof(SaveRecord)] = {};
    int64_t length = read_save_file(bytes, sizeof bytes);
    if (length <= 0) return;
    int32_t first;
    memcpy(&first, bytes, sizeof first);
    if (first != 1) return;
    memcpy(&game.save_record, bytes, sizeof bytes);
}

int32_t save_file_writes = 1;

// The platform copies the record and writes it off the frame; the old file stays whole until the new
// one is complete on the disk. A failure is silent and the record in memory is written whole at the
// next clear that calls for it.
void write_save_record() {
    if (!save_file_writes) return;
    replace_save_file(&game.save_record, sizeof game.save_record);
}

// Above the top wall, at the arena's rest size, so the display does not shake with the walls.
void draw_lives_and_score() {
    float left = 1.25f - game.arena.half_width;
    float y = game.arena.half_height + 2.5f;
    for (int32_t i = 0; i < game.lives; i++) {
        Vec2 centre = {left + 3.0f * (float)i, y};
        draw_rect(centre, Vec2{1.25f, 1.25f}, 0xCCCCCC);
        draw_rect(centre, Vec2{1, 1}, 0x00CCCC);
    }
    draw_number(game.score, Vec2{25 - game.arena.half_width, y}, 2.5f, 0xFFFFFF, 6, 0);
}
