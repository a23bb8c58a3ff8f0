// Brick destruction: splinters, the ghost, the capsule drop, the break sounds and the linked bricks.
#include "game/game.h"

// A break that follows the previous one by less than this continues the streak.
constexpr float streak_gap_seconds = 0.5f;
constexpr int32_t streak_longest = 4;

constexpr int32_t splinter_count = 20;
constexpr float splinter_spread = 12.0f;
constexpr float splinter_largest = 2.0f;
constexpr float splinter_life = 0.3f;

// The ghost stays opaque for 0.05 s and is gone after 0.25 s.
constexpr float ghost_life = 1.25f;
constexpr float ghost_fade_rate = 5.0f;

constexpr int32_t brick_sound_count = 5;
constexpr float brick_sound_volume = 0.2f;

// The capsule ring never fails: the oldest-written slot is overwritten. A capsule released high
// starts its hum at a low pitch.
static void release_capsule(const Brick* brick) {
    PowerUp* capsule = &game.powerups[game.powerup_next];
    game.powerup_next = game.powerup_next == powerup_slot_count - 1 ? 0 : game.powerup_next + 1;
    capsule->position = brick->position;
    capsule->kind = brick->drop_kind;
    capsule->pulse_rising = 1;
    capsule->pulse = 0;
    capsule->half_size = capsule_half_size;
    if (capsule->voice) {
        float h = game.arena.half_height;
        voice_store(&capsule->voice->speed, 1 - clamp01((brick->position.y + h) / (2 * h)));
    }
}

static void play_break_sounds(Brick* brick) {
    float* pan = &brick->position.x;

    uint32_t r = random_next();
    PlayingSound* knock = play_slot(SOUND_BRICK_FIRST + (int32_t)(r % brick_sound_count));
    set_voice_volume(knock, brick_sound_volume);
    follow_with_pan(knock, pan);

    play_sound_panned(&sound_slots[SOUND_KNOCK], 0.3f, pan);

    PlayingSound* hit = play_sound_panned(&sound_slots[SOUND_HIT], 0.2f, pan);
    voice_store(&hit->speed, voice_load(&hit->speed) + 0.7f);
    float quieter = voice_load(&hit->target_volume) - 0.6f;
    set_voice_volume(hit, quieter > 0 ? quieter : 0);

    if (total_time - game.last_break_time < streak_gap_seconds) {
        game.break_streak = game.break_streak + 1 < streak_longest ? game.break_streak + 1 : streak_longest;
    } else {
        game.break_streak = 0;
    }
    play_slot(SOUND_STREAK_FIRST + game.break_streak);
    game.last_break_time = total_time;
}

void destroy_brick(Brick* brick, Ball* ball, int32_t with_effects) {
    brick->hits = 0;

    float splinter_size = brick->half_size.y < splinter_largest ? brick->half_size.y : splinter_largest;
    spawn_particle_burst(splinter_count, brick->position, splinter_spread, splinter_size, splinter_life,
                         brick->colour);

    Particle* ghost = spawn_particle(brick->position, 0, brick->half_size, 0, ghost_life, ghost_fade_rate,
                                     brick->colour);
    ghost->velocity = Vec2{brick->position.x - ball->position.x, brick->position.y - ball->position.y};

    record_destroyed_brick();

    if (brick->drop_kind != POWERUP_NONE) release_capsule(brick);

    if (!with_effects) return;
    play_break_sounds(brick);

    // One level deep: a linked brick goes without sounds, and its own links stay.
    for (int32_t i = 0; i < brick_link_count && brick->links[i]; i++) {
        Brick* linked = brick->links[i];
        if (linked->hits != 0) {
            linked->hits = 0;
            destroy_brick(linked, ball, 0);
        }
    }
}
