// The game's invariants, checked after a frame by --check: every float finite, the balls and the
// paddle inside the arena, counters and ring indices in range, the voice pool and its free list whole, and the save only
// ever unlocking modes and raising best scores.
#include "tools/headless/headless.h"

#include "game/game.h"
#include "platform/game_files.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

// How far a ball's square may reach past the walls as they are at the end of a frame: the wall
// springs move after the balls did, and a struck wall moves in at wall_kick_speed, a little over a
// unit in the slowest frame; a ball escaping the arena goes well past this.
constexpr float wall_play = 4.0f;

// Where a check failed; the first failure of a frame is the one reported.
struct Checker {
    // The caller's buffer, written only by the first failure; when every check holds its contents
    // stay as they were, so it is worth reading only after a result of 0.
    char* error;
    size_t capacity;
    // Set by the first failure and not cleared during a frame's checks; it silences the later
    // failures and gives check_game_invariants its result.
    int32_t failed;
};

// A failure does not stop the checks: callers go on after it, and only the message is kept.
// vsnprintf cuts a message longer than the buffer and still ends it with a zero.
static void fail(Checker* checker, const char* format, ...) {
    // The order of the checks therefore decides which of several failures is reported.
    if (checker->failed) return;
    checker->failed = 1;
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(checker->error, checker->capacity, format, arguments);
    va_end(arguments);
}

// Catches NaN as well as both infinities; a NaN in slot 2 reads "ball position [2] is nan".
static void finite(Checker* checker, float value, const char* what, int32_t index) {
    if (!isfinite(value)) fail(checker, "%s [%d] is %g", what, index, (double)value);
}

// Both axes share one name, so the message does not tell them apart; x is tested first and wins
// when both are bad.
static void finite2(Checker* checker, Vec2 value, const char* what, int32_t index) {
    finite(checker, value.x, what, index);
    finite(checker, value.y, what, index);
}

// A Vec2 or float field of a kind of game slot, with the name a failure gives it.
template <typename Slot> struct Vec2Field {
    // A pointer to member, so that one loop can read any listed field of any slot type.
    Vec2 Slot::*field;
    const char* what;
};
template <typename Slot> struct FloatField {
    float Slot::*field;
    const char* what;
};

// Each slot's listed Vec2 fields, then its float fields, named with the slot's index.
template <typename Slot, size_t vec2_count, size_t float_count>
static void finite_slots(Checker* checker, const Slot* slots, int32_t slot_count,
                         const Vec2Field<Slot> (&vec2s)[vec2_count], const FloatField<Slot> (&floats)[float_count]) {
    // Goes through every slot, in use or not: a slot that is free must hold finite values too.
    for (int32_t i = 0; i < slot_count; i++) {
        for (const Vec2Field<Slot>& f : vec2s) finite2(checker, slots[i].*f.field, f.what, i);
        for (const FloatField<Slot>& f : floats) finite(checker, slots[i].*f.field, f.what, i);
    }
}

// Both ends are allowed values. The 64-bit parameters take 32-bit counters without narrowing; with
// INT32_MAX as the upper end, such a counter can fail only by being negative.
static void in_range(Checker* checker, int64_t value, int64_t lowest, int64_t highest, const char* what) {
    if (value < lowest || value > highest) {
        fail(checker, "%s is %lld, outside %lld .. %lld", what, (long long)value, (long long)lowest,
             (long long)highest);
    }
}

static void check_floats(Checker* c) {
    const Arena& a = game.arena;
    // A failure names only the place in this list: "arena value [4]" is top_y. Reordering the list
    // changes what the number means.
    const float arena_values[] = {a.left_x, a.left_velocity, a.right_x, a.right_velocity, a.top_y,
                                  a.top_velocity, a.half_width, a.half_height};
    for (int32_t i = 0; i < (int32_t)(sizeof arena_values / sizeof arena_values[0]); i++) {
        finite(c, arena_values[i], "arena value", i);
    }
    const Paddle& p = game.paddle;
    finite2(c, p.position, "paddle position", 0);
    finite2(c, p.velocity, "paddle velocity", 0);
    finite2(c, p.half_size, "paddle half size", 0);
    // Named by place as well: "paddle value [3]" is squash.
    const float paddle_values[] = {p.target_x, p.base_y, p.lag_speed, p.squash, p.squash_velocity,
                                   p.frame_target_x};
    for (int32_t i = 0; i < (int32_t)(sizeof paddle_values / sizeof paddle_values[0]); i++) {
        finite(c, paddle_values[i], "paddle value", i);
    }
    finite_slots(c, game.balls, ball_slot_count,
                 {{&Ball::position, "ball position"}, {&Ball::velocity, "ball velocity"},
                  {&Ball::next_position, "ball next position"}},
                 {{&Ball::radius, "ball radius"}, {&Ball::base_speed, "ball base speed"},
                  {&Ball::speed_scale, "ball speed scale"}, {&Ball::trail_timer, "ball trail timer"}});
    // Game timers and the camera shake share one list, so index 10 is shake_offset.x. total_time
    // and shake_offset are globals outside the game struct.
    const float timers[] = {game.transition_time, game.shield_time, game.shield_glow, game.fire_time,
                            game.solid_time, game.reverse_time, game.slow_time, game.last_break_time,
                            game.beat_timer, total_time, shake_offset.x, shake_offset.y,
                            game.shake_velocity.x, game.shake_velocity.y};
    for (int32_t i = 0; i < (int32_t)(sizeof timers / sizeof timers[0]); i++) finite(c, timers[i], "timer or camera value", i);
    finite_slots(c, game.powerups, powerup_slot_count,
                 {{&PowerUp::position, "capsule position"}, {&PowerUp::half_size, "capsule half size"}},
                 {{&PowerUp::pulse, "capsule pulse"}});
    // Only the state of the mode being played is looked at; a mode without a branch below has no
    // floats checked here.
    const ModeState& m = game.mode_state;
    if (game.mode == MODE_PONG) {
        finite2(c, m.pong.opponent_position, "opponent position", 0);
        finite2(c, m.pong.opponent_velocity, "opponent velocity", 0);
        finite(c, m.pong.opponent_half_width, "opponent half width", 0);
    } else if (game.mode == MODE_TETRIS) {
        // All max_pieces positions are checked, not just the first piece_count, so unused entries
        // must be finite too.
        for (int32_t i = 0; i < max_pieces; i++) finite2(c, m.tetris.piece_positions[i], "piece position", i);
        finite(c, m.tetris.step_timer, "step timer", 0);
        finite(c, m.tetris.spawner_timer, "spawner timer", 0);
        finite(c, m.tetris.spawner_interval, "spawner interval", 0);
    } else if (game.mode == MODE_SPACE_INVADERS) {
        finite2(c, m.invaders.formation_offset, "formation offset", 0);
        finite(c, m.invaders.march_timer, "march timer", 0);
        finite(c, m.invaders.march_interval, "march interval", 0);
    }
    finite_slots(c, game.bricks, brick_slot_count,
                 {{&Brick::local_position, "brick local position"}, {&Brick::position, "brick position"},
                  {&Brick::half_size, "brick half size"}},
                 {{&Brick::speed_level, "brick speed level"}});
    finite_slots(c, game.particles, particle_slot_count,
                 {{&Particle::position, "particle position"}, {&Particle::velocity, "particle velocity"},
                  {&Particle::half_size, "particle half size"}},
                 {{&Particle::angle, "particle angle"}, {&Particle::life, "particle life"},
                  {&Particle::fade_rate, "particle fade rate"}});
}

// Every ball in use, its whole square, stands inside the side walls and below the top wall (a lost
// ball may fall below the floor until the serve takes it back).
static void check_balls(Checker* c) {
    for (int32_t i = 0; i < ball_slot_count; i++) {
        const Ball& b = game.balls[i];
        // A ball out of use may have any finite position.
        if (!(b.flags & BALL_ACTIVE)) continue;
        // With the left wall at -90 and a radius of 1, a centre at -93 still passes, since -94 is
        // not below -94; anything further left fails. A NaN makes all three comparisons false,
        // which is why check_floats has to catch it.
        if (b.position.x - b.radius < game.arena.left_x - wall_play ||
            b.position.x + b.radius > game.arena.right_x + wall_play ||
            b.position.y + b.radius > game.arena.top_y + wall_play) {
            fail(c, "ball %d at (%g, %g) with radius %g is outside the arena (walls at %g, %g, top %g)", i,
                 (double)b.position.x, (double)b.position.y, (double)b.radius, (double)game.arena.left_x,
                 (double)game.arena.right_x, (double)game.arena.top_y);
        }
    }
}

static void check_counters(Checker* c) {
    in_range(c, game.mode, 0, mode_count - 1, "mode");
    in_range(c, game.lives, 0, 3, "lives");
    in_range(c, game.score, 0, INT32_MAX, "score");
    in_range(c, game.combo, 0, INT32_MAX, "combo");
    in_range(c, game.brick_count, 0, INT32_MAX, "brick count");
    // The upper end is itself a game value; a negative brick_count has already failed on the line
    // before.
    in_range(c, game.bricks_destroyed, 0, game.brick_count, "bricks destroyed");
    in_range(c, game.gun_charges, 0, INT32_MAX, "gun charges");
    // The ring indices name the slot itself, so they must stay below the slot count.
    in_range(c, game.powerup_next, 0, powerup_slot_count - 1, "capsule ring index");
    in_range(c, game.particle_next, 0, particle_slot_count - 1, "particle ring index");
    in_range(c, game.break_streak, 0, 4, "break streak");
    // mode_count itself is allowed, one more than game.mode may be; level_start_mode below has the
    // same range.
    in_range(c, game.title_selection, 0, mode_count, "title selection");
    in_range(c, game.beat_step, 0, 11, "beat step");
    in_range(c, game.beat_count, 0, 3, "beat count");
    in_range(c, game.level_start_mode, 0, mode_count, "level start mode");
    // POWERUP_SLOW serves as the highest kind, here and for the bricks' drops; a kind numbered
    // after it would fail until both bounds move.
    for (int32_t i = 0; i < powerup_slot_count; i++) in_range(c, game.powerups[i].kind, 0, POWERUP_SLOW, "capsule kind");
    for (int32_t i = 0; i < brick_slot_count; i++) {
        in_range(c, game.bricks[i].hits, 0, INT32_MAX, "brick hits");
        in_range(c, game.bricks[i].drop_kind, 0, POWERUP_SLOW, "brick drop kind");
    }
    if (game.mode == MODE_TETRIS) {
        const TetrisModeState& t = game.mode_state.tetris;
        in_range(c, t.stage, 0, 4, "falling-pieces stage");
        // A count and not an index, so a full list of max_pieces is within range.
        in_range(c, t.piece_count, 0, max_pieces, "piece count");
        in_range(c, t.rotation_phase, 0, 3, "rotation phase");
    }
}

// Gives -1 for a pointer outside the pool, the one just past its end included; the subtraction is
// done only for pointers inside.
static int32_t pool_index(const PlayingSound* voice) {
    return voice >= voice_pool && voice < voice_pool + voice_count ? (int32_t)(voice - voice_pool) : -1;
}

// Between frames no lock is held; the free list holds distinct released one-shot voices of the pool.
static void check_voices(Checker* c) {
    in_range(c, reserved_voices, 0, voice_count, "reserved voices");
    // The reserved voices fill the front of the pool and the fresh ones come after them. If all
    // voices were reserved this range would be empty and the check would fail, so at least one
    // must be left over.
    in_range(c, next_fresh_voice, reserved_voices, voice_count - 1, "next fresh voice");
    for (int32_t i = 0; i < voice_count; i++) {
        const PlayingSound& v = voice_pool[i];
        if (v.lock != 0) fail(c, "voice %d is locked (%d) between frames", i, v.lock);
        in_range(c, v.active, 0, 1, "voice active flag");
        // A voice without a sound is fine; otherwise it must point into sound_slots.
        if (v.sound && (v.sound < sound_slots || v.sound >= sound_slots + sound_slot_count)) {
            fail(c, "voice %d plays no sound slot", i);
        }
        const float values[] = {v.position, v.volume, v.target_volume, v.fade_speed, v.pan, v.speed};
        for (int32_t k = 0; k < (int32_t)(sizeof values / sizeof values[0]); k++) finite(c, values[k], "voice value", i);
        // Only an active voice with samples has a position to judge. Of 100 frames, 99.5 passes
        // and 100 fails; the negated form makes a NaN fail as well.
        if (v.active && v.sound && v.sound->samples && v.sound->sample_count > 0 &&
            !(v.position >= 0 && v.position < (float)v.sound->sample_count)) {
            fail(c, "voice %d reads at %g of %d frames", i, (double)v.position, v.sound->sample_count);
        }
    }
    // The reserved voices must be playing and looping after every frame; neither alone is enough.
    for (int32_t i = 0; i < reserved_voices; i++) {
        if (!voice_pool[i].active || !voice_pool[i].looping) fail(c, "persistent voice %d stopped", i);
    }
    // One mark for each voice already met. It finds duplicates and also ends the walk: a list that
    // loops back on itself reaches a marked voice and returns.
    uint8_t listed[voice_count] = {};
    for (const PlayingSound* v = free_voices; v; v = v->next_free) {
        int32_t index = pool_index(v);
        // Must come before listed is indexed and before the walk follows next_free out of a
        // foreign pointer.
        if (index < 0) {
            fail(c, "the free list leads out of the pool");
            return;
        }
        if (listed[index]) {
            fail(c, "voice %d is on the free list twice", index);
            return;
        }
        listed[index] = 1;
        // Unlike the two failures above, this one and the next leave the walk able to go on.
        if (index < reserved_voices) fail(c, "persistent voice %d is on the free list", index);
        if (v->active) fail(c, "voice %d is on the free list while playing", index);
    }
}

// A save record may only open modes and raise best scores from one reading to the next.
static void check_save_step(Checker* c, const SaveRecord* before, const SaveRecord* now, const char* which) {
    // Judges the newer record only; the older one serves just for the comparisons below.
    if (now->valid != 1) fail(c, "the %s save record's valid field is %d", which, now->valid);
    for (int32_t m = 0; m < mode_count; m++) {
        // Any nonzero value counts as locked. Going from locked to open passes; only the way back
        // fails.
        if (before->modes[m].locked == 0 && now->modes[m].locked != 0) fail(c, "the %s save locked mode %d again", which, m);
        if (now->modes[m].best_score < before->modes[m].best_score) {
            fail(c, "the %s save lowered mode %d's best score from %d to %d", which, m, before->modes[m].best_score,
                 now->modes[m].best_score);
        }
    }
}

static void check_save(Checker* c, InvariantWatch* watch) {
    // The first check has no earlier reading, so it only stores one to compare with.
    if (watch->frames_checked > 0) check_save_step(c, &watch->memory_save, &game.save_record, "in-memory");
    // Stored even after a failure, so that under --keep-going a lowered score is reported once and
    // not again in each later frame.
    watch->memory_save = game.save_record;

    SaveRecord on_disk = {};
    int64_t got = read_file_into(game_files.save, &on_disk, sizeof on_disk);
    if (got < 0) {
        // A run may start without a save file; once one has been read, it has to stay.
        if (watch->disk_save_seen) fail(c, "the save file %s went missing", game_files.save);
        return;
    }
    // A record of another size is not compared, and returning here keeps the last whole one in the
    // watch.
    if (got != (int64_t)sizeof on_disk) {
        fail(c, "the save file %s holds %lld bytes", game_files.save, (long long)got);
        return;
    }
    // The first file seen is taken as the starting point, without a look at its valid field.
    if (watch->disk_save_seen) check_save_step(c, &watch->disk_save, &on_disk, "written");
    watch->disk_save = on_disk;
    watch->disk_save_seen = 1;
}

// The paddle's edges, stretched or not, stand inside the side walls.
static void check_paddle(Checker* c) {
    const Paddle& p = game.paddle;
    // Uses the current half width, with the same play as the balls; the height is not checked.
    if (p.position.x - p.half_size.x < game.arena.left_x - wall_play ||
        p.position.x + p.half_size.x > game.arena.right_x + wall_play) {
        fail(c, "the paddle at %g with half width %g reaches through a wall (walls at %g, %g)", (double)p.position.x,
             (double)p.half_size.x, (double)game.arena.left_x, (double)game.arena.right_x);
    }
}

// Returns 1 when everything held, or 0 with the first failure in error. The same watch must be
// passed after each frame, zeroed before the first, because the save checks compare with the
// previous call.
int32_t check_game_invariants(InvariantWatch* watch, int32_t check_voice_pool, char* error, size_t capacity) {
    Checker checker = {error, capacity, 0};
    // Runs first because the range comparisons on balls and paddle let a NaN through.
    check_floats(&checker);
    check_balls(&checker);
    check_paddle(&checker);
    check_counters(&checker);
    // The headless runner passes 0 here when it uses an audio thread.
    if (check_voice_pool) check_voices(&checker);
    check_save(&checker, watch);
    // Counted after check_save, which takes 0 to mean that there is no earlier reading, and
    // counted for failed frames too.
    watch->frames_checked++;
    return !checker.failed;
}
