// Capsules and timed effects: the falling, humming capsules, their catch and seven effects, the shield glow,
// the effect timers and the column of active effects.
#include "game/game.h"

// Timed effects last this long per capsule, and add up.
constexpr float effect_seconds = 5.0f;

// Capsules are gone once well below the floor line.
constexpr float capsule_lost_y = -52.0f;

// The hums of all falling capsules share this total volume.
constexpr float capsule_hum_total = 0.15f;
// The hum rises while the capsule falls.
constexpr float capsule_hum_rise = 0.2f;

// Wobble: the pulse runs 0 .. 1 and back at this rate; the size follows it.
constexpr float pulse_rate = 3.0f;
constexpr float wobble_rate = 1.5f;

// The shield glow fades in and out at this rate per second.
constexpr float glow_fade_rate = 5.0f;
constexpr int32_t glow_bands = 20;

// Effect column: icons of this half size, one row every row_pitch units, readouts beside them.
constexpr Vec2 icon_half_size = {2, 2};
constexpr float column_row_pitch = 5.0f;
constexpr float readout_size = 2.0f;
constexpr uint32_t readout_colour = 0xFFFFFF;

// Icons by their picture slot in the pack.
const CapsuleKind capsule_kinds[powerup_kind_count] = {
    {0, -1, nullptr, SOUND_BAD_CATCH},                          // free slot
    {1, 0, &GameState::shield_time, SOUND_GOOD_CATCH},          // shield
    {1, 2, &GameState::fire_time, SOUND_GOOD_CATCH},            // fire
    {1, 1, nullptr, SOUND_GOOD_CATCH},                          // gun
    {0, 4, nullptr, SOUND_BAD_CATCH},                           // skull
    {0, 6, &GameState::solid_time, SOUND_BAD_CATCH},            // solid
    {0, 3, &GameState::reverse_time, SOUND_BAD_CATCH},          // reverse
    {0, 5, &GameState::slow_time, SOUND_BAD_CATCH},             // slow
};

// The rows of the effect column, from the bottom.
static const int32_t column_kinds[] = {POWERUP_SHIELD, POWERUP_GUN,     POWERUP_FIRE,
                                       POWERUP_SOLID,  POWERUP_REVERSE, POWERUP_SLOW};

// Twenty green bands, strongest 10 units below the paddle line and fading out upwards; wider than the
// arena, so the frame fill trims them at the walls.
static void draw_shield_glow() {
    float half_width = game.arena.right_x - game.arena.left_x;
    for (int32_t i = 0; i < glow_bands; i++) {
        Vec2 centre = {0, game.paddle.position.y - 10 + (float)i};
        float opacity = (float)(glow_bands - i) * game.shield_glow / (float)glow_bands;
        draw_rect_alpha(centre, Vec2{half_width, 1}, 0x00FF00, opacity);
    }
}

void update_shield_glow(float dt) {
    if (game.shield_time > 0) {
        if (game.shield_glow < 1) game.shield_glow += glow_fade_rate * dt;
        draw_shield_glow();
    } else if (game.shield_glow > 0) {
        game.shield_glow -= glow_fade_rate * dt;
        draw_shield_glow();
    }
}

int32_t powerup_helps(int32_t kind) {
    return kind >= 0 && kind < powerup_kind_count && capsule_kinds[kind].helps;
}

int32_t draw_helpful_kind() {
    return first_helpful_kind + (int32_t)(random_next() % (uint32_t)helpful_kind_count);
}

int32_t draw_harmful_kind() {
    return first_harmful_kind + (int32_t)(random_next() % (uint32_t)harmful_kind_count);
}

static_assert(first_helpful_kind == POWERUP_NONE + 1, "none and the helpful kinds are one run of numbers");

int32_t draw_helpful_kind_or_none() {
    return (int32_t)(random_next() % (uint32_t)(helpful_kind_count + 1));
}

static void start_effect(int32_t kind) {
    // The fire sound marks fire starting; catching more fire only lengthens it.
    if (kind == POWERUP_FIRE && game.fire_time <= 0) set_voice_volume(play_slot(SOUND_FIRE_START), 0.4f);
    if (kind == POWERUP_GUN) game.gun_charges += 1;
    if (kind == POWERUP_SKULL) lose_life(0);
    float GameState::*timer = capsule_kinds[kind].timer;
    if (timer) game.*timer += effect_seconds;
}

// Strict on all four sides: touching edges do not catch.
static bool overlaps_paddle(const PowerUp* capsule) {
    const Paddle* paddle = &game.paddle;
    return capsule->position.x - capsule->half_size.x < paddle->position.x + paddle->half_size.x &&
           capsule->position.x + capsule->half_size.x > paddle->position.x - paddle->half_size.x &&
           capsule->position.y - capsule->half_size.y < paddle->position.y + paddle->half_size.y &&
           capsule->position.y + capsule->half_size.y > paddle->position.y - paddle->half_size.y;
}

static void wobble(PowerUp* capsule, float dt) {
    if (capsule->pulse_rising) {
        capsule->pulse += pulse_rate * dt;
        if (capsule->pulse >= 1) capsule->pulse_rising = 0;
        float grow = wobble_rate * dt * capsule->pulse;
        capsule->half_size.x += grow;
        capsule->half_size.y += grow;
    } else {
        capsule->pulse -= pulse_rate * dt;
        if (capsule->pulse <= 0) capsule->pulse_rising = 1;
        float shrink = wobble_rate * dt * capsule->pulse;
        capsule->half_size.x -= shrink;
        capsule->half_size.y -= shrink;
    }
}

void update_powerups(float dt) {
    int32_t falling = 0;
    for (int32_t i = 0; i < powerup_slot_count; i++) falling += game.powerups[i].kind != POWERUP_NONE;

    for (int32_t i = 0; i < powerup_slot_count; i++) {
        PowerUp* capsule = &game.powerups[i];
        if (capsule->kind == POWERUP_NONE) continue;
        PlayingSound* voice = capsule->voice;

        voice_store(&voice->speed, voice_load(&voice->speed) + capsule_hum_rise * dt);
        voice_store(&voice->target_volume, capsule_hum_total / (float)falling);

        capsule->position.y -= capsule_fall_speed * dt;
        wobble(capsule, dt);

        if (overlaps_paddle(capsule)) {
            voice_store(&voice->target_volume, 0.0f);
            int32_t kind = capsule->kind;
            start_effect(kind);
            play_slot(capsule_kinds[kind].catch_sound);
            capsule->kind = POWERUP_NONE;
            continue;
        }

        if (capsule->kind > POWERUP_NONE && capsule->kind < powerup_kind_count) {
            draw_bitmap(&bitmap_slots[capsule_kinds[capsule->kind].icon], capsule->position, capsule->half_size, 1.0f);
        }

        // Drawn once more in the frame it passes the line, then freed.
        if (capsule->position.y < capsule_lost_y) {
            capsule->kind = POWERUP_NONE;
            voice_store(&voice->target_volume, 0.0f);
        }
    }
}

// The shield counts down in finish_paddle, in every state of the frame.
void count_down_effects(float dt) {
    for (int32_t kind = 0; kind < powerup_kind_count; kind++) {
        float GameState::*timer = capsule_kinds[kind].timer;
        if (!timer || kind == POWERUP_SHIELD) continue;
        if (game.*timer > 0) game.*timer -= dt;
    }
}

static void draw_timed_row(int32_t icon, float seconds, float x0, float* y) {
    if (!(seconds > 0)) return;
    draw_bitmap(&bitmap_slots[icon], Vec2{x0, *y}, icon_half_size, 1.0f);
    draw_decimal(seconds, Vec2{x0 + 10, *y}, readout_size, readout_colour);
    *y += column_row_pitch;
}

// Lower left corner of the arena, growing upwards; only active effects take a row.
void draw_effect_column() {
    float x0 = 4 - game.arena.half_width;
    float y = -game.arena.half_height;
    for (int32_t kind : column_kinds) {
        const CapsuleKind* what = &capsule_kinds[kind];
        if (what->timer) {
            draw_timed_row(what->icon, game.*what->timer, x0, &y);
        } else if (kind == POWERUP_GUN && game.gun_charges > 0) {
            draw_bitmap(&bitmap_slots[what->icon], Vec2{x0, y}, icon_half_size, 1.0f);
            draw_number(game.gun_charges, Vec2{x0 + 5, y}, readout_size, readout_colour, 1, 0);
            y += column_row_pitch;
        }
    }
}
