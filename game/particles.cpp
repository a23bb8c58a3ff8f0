// Particles and screen shake: the particle ring, single particles and drifting bursts, their pass, the camera kick and its spring.
#include "game/game.h"

// Shake spring, per axis.
constexpr float shake_stiffness = 1000.0f;
constexpr float shake_damping = 10.0f;

static Particle* take_particle() {
    Particle* p = &game.particles[game.particle_next];
    game.particle_next = game.particle_next == particle_slot_count - 1 ? 0 : game.particle_next + 1;
    return p;
}

Particle* spawn_particle(Vec2 position, float spread, Vec2 half_size, float angle, float life, float fade_rate,
                         uint32_t colour) {
    Particle* p = take_particle();
    p->position = position;
    p->angle = angle;
    p->half_size = half_size;
    float u1 = random_unit();
    float u2 = random_unit();
    p->velocity = Vec2{(2 * u1 - 1) * spread, (2 * u2 - 1) * spread};
    p->life = life;
    p->fade_rate = fade_rate;
    p->colour = colour;
    return p;
}

// Size and life carry over from one particle to the next, so they drift through the burst.
void spawn_particle_burst(int32_t count, Vec2 position, float spread, float size, float life, uint32_t colour) {
    for (int32_t i = 0; i < count; i++) {
        Particle* p = take_particle();
        size = size + (2 * random_unit() - 1) * size * 0.1f;
        life = life + (2 * random_unit() - 1) * life * 0.1f;
        p->angle = random_unit() * 360;
        float u4 = random_unit();
        float u5 = random_unit();
        p->velocity = Vec2{(2 * u4 - 1) * spread, (2 * u5 - 1) * spread};
        p->position = position;
        p->half_size = Vec2{size, size};
        p->life = life;
        p->fade_rate = 1;
        p->colour = colour;
    }
}

// A particle whose life runs out in this pass is drawn once more, fully transparent.
void update_and_draw_particles(float dt) {
    for (int32_t i = 0; i < particle_slot_count; i++) {
        Particle* p = &game.particles[i];
        if (!(p->life > 0)) continue;
        p->life -= dt * p->fade_rate;
        p->position.x += p->velocity.x * dt;
        p->position.y += p->velocity.y * dt;
        draw_rotated_rect_alpha(p->position, p->half_size, p->angle, p->colour, p->life);
    }
}

void shake_kick(float strength) {
    float u1 = random_unit();
    float u2 = random_unit();
    game.shake_velocity = Vec2{u1 * 2 * strength - strength, u2 * 2 * strength - strength};
}

void step_shake_spring(float dt) {
    step_spring(&shake_offset.x, &game.shake_velocity.x, 0, shake_stiffness, shake_damping, dt);
    step_spring(&shake_offset.y, &game.shake_velocity.y, 0, shake_stiffness, shake_damping, dt);
}
