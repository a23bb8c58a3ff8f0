// Particles and shake: the ring, the single particle's draws, the burst's drift, the fade pass, the camera kick.
#include "support/frame_check.h"
#include "support/game_fixture.h"

#include <math.h>

namespace {

using ParticleTest = GameTest;

// Filling every slot once wraps particle_next back to 0. Each x holds its slot's index, so slot 1
// still reading 1 at the end shows that the extra spawn replaced slot 0 alone.
TEST_F(ParticleTest, TheRingOverwritesTheOldestSlotEvenWhileItIsAlive) {
    for (int32_t i = 0; i < particle_slot_count; i++) {
        spawn_particle(Vec2{(float)i, 0}, 1, Vec2{1, 1}, 0, 5, 1, 0x123456);
    }
    EXPECT_EQ(game.particle_next, 0);
    EXPECT_EQ(game.particles[0].position.x, 0);
    Particle* p = spawn_particle(Vec2{-7, 3}, 1, Vec2{1, 1}, 0, 5, 1, 0xABCDEF);
    EXPECT_EQ(p, &game.particles[0]);
    EXPECT_EQ(p->position.x, -7);
    EXPECT_EQ(game.particle_next, 1);
    EXPECT_EQ(game.particles[1].position.x, 1);
}

TEST_F(ParticleTest, ASingleParticleDrawsTwoNumbersForItsVelocityEvenWithoutSpread) {
    random_state = 1234;
    // A separate copy of the seed, advanced by the predicted_ helpers. It stays in step with
    // random_state only if the test draws as many numbers, in the same order, as the spawn does.
    uint32_t state = 1234;
    Particle* p = spawn_particle(Vec2{1, 2}, 10, Vec2{3, 4}, 30, 0.5f, 2, 0x00FF00);
    float u1 = predicted_unit(&state);
    float u2 = predicted_unit(&state);
    EXPECT_FLOAT_EQ(p->velocity.x, (2 * u1 - 1) * 10);
    EXPECT_FLOAT_EQ(p->velocity.y, (2 * u2 - 1) * 10);
    EXPECT_EQ(p->angle, 30);
    EXPECT_EQ(p->life, 0.5f);
    EXPECT_EQ(p->fade_rate, 2);
    EXPECT_EQ(p->half_size.y, 4);

    p = spawn_particle(Vec2{0, 0}, 0, Vec2{1, 1}, 0, 1, 1, 0);
    // With spread 0 the velocity is 0 whatever is drawn, but the two draws still happen. Skipping
    // them would shift every later random number.
    predicted_next(&state);
    predicted_next(&state);
    EXPECT_EQ(random_state, state);
    EXPECT_EQ(p->velocity.x, 0);
}

TEST_F(ParticleTest, ABurstsSizeAndLifeDriftFromOneParticleToTheNext) {
    random_state = 99;
    uint32_t state = 99;
    spawn_particle_burst(20, Vec2{5, 6}, 12, 2, 0.3f, 0xFFFFFF);
    EXPECT_EQ(game.particle_next, 20);
    float size = 2, life = 0.3f;
    int32_t kept_the_argument = 0;
    for (int32_t i = 0; i < 20; i++) {
        SCOPED_TRACE(i);
        float previous_size = size, previous_life = life;
        // Each step scales the previous particle's value, not the argument: from 2 the first size
        // lies within 1.8 to 2.2, and the next within a tenth of that. The five draws per particle
        // must keep this order: size, life, angle, x, y.
        size = size + (2 * predicted_unit(&state) - 1) * size * 0.1f;
        life = life + (2 * predicted_unit(&state) - 1) * life * 0.1f;
        float angle = predicted_unit(&state) * 360;
        float vx = (2 * predicted_unit(&state) - 1) * 12;
        float vy = (2 * predicted_unit(&state) - 1) * 12;
        const Particle& p = game.particles[i];
        EXPECT_EQ(p.half_size.x, size);
        EXPECT_EQ(p.half_size.y, size);
        EXPECT_EQ(p.life, life);
        EXPECT_EQ(p.angle, angle);
        EXPECT_EQ(p.velocity.x, vx);
        EXPECT_EQ(p.velocity.y, vy);
        EXPECT_EQ(p.fade_rate, 1);
        EXPECT_EQ(p.position.y, 6);
        EXPECT_LE(fabsf(size - previous_size), previous_size * 0.1f * 1.0001f);
        EXPECT_LE(fabsf(life - previous_life), previous_life * 0.1f * 1.0001f);
        // Must stay 0: even the first particle has already drifted from the arguments.
        kept_the_argument += size == 2 && life == 0.3f;
    }
    EXPECT_EQ(kept_the_argument, 0);
    EXPECT_EQ(random_state, state);

    // A zero or negative count takes no slot and draws no number.
    spawn_particle_burst(0, Vec2{0, 0}, 1, 1, 1, 0);
    spawn_particle_burst(-3, Vec2{0, 0}, 1, 1, 1, 0);
    EXPECT_EQ(game.particle_next, 20);
    EXPECT_EQ(random_state, state);
}

TEST_F(ParticleTest, AParticleBeyondLifeOneStaysOpaqueThenFadesAndIsGone) {
    use_test_frame(320, 180, 0);
    memset(game.particles, 0, sizeof game.particles);
    Particle* p = spawn_particle(Vec2{0, 0}, 0, Vec2{5, 5}, 0, 1.25f, 5, 0xFF0000);
    p->velocity = Vec2{10, 0};

    // Life falls by fade_rate times dt: 1.25 - 5 * 0.04 = 1.05, still above 1, so the red is drawn
    // at full strength.
    update_and_draw_particles(0.04f);
    EXPECT_FLOAT_EQ(p->life, 1.05f);
    EXPECT_FLOAT_EQ(p->position.x, 0.4f);
    EXPECT_EQ(frame_pixel(160, 90), 0xFF0000u);

    // A fresh frame keeps the earlier opaque red out of the reading. Life is now 1.05 - 0.55 =
    // 0.5.
    use_test_frame(320, 180, 0);
    update_and_draw_particles(0.11f);
    uint32_t faded = frame_pixel(160, 90);
    EXPECT_GT(faded, 0u);
    EXPECT_LT(faded, 0xFF0000u);

    // Takes life to about -0.5; the next pass must neither move nor draw the particle.
    update_and_draw_particles(0.2f);
    EXPECT_LE(p->life, 0);
    use_test_frame(320, 180, 0);
    float x = p->position.x;
    update_and_draw_particles(0.1f);
    EXPECT_EQ(p->position.x, x);
    EXPECT_EQ(painted_box(0).count, 320 * 180);
}

TEST_F(ParticleTest, AKickReplacesTheCameraVelocityWithinItsStrength) {
    random_state = 7;
    uint32_t state = 7;
    // Far beyond the kick's strength, so any part of the old velocity left in would show.
    game.shake_velocity = Vec2{1000, 1000};
    shake_kick(200);
    float u1 = predicted_unit(&state);
    float u2 = predicted_unit(&state);
    EXPECT_EQ(game.shake_velocity.x, u1 * 2 * 200 - 200);
    EXPECT_EQ(game.shake_velocity.y, u2 * 2 * 200 - 200);
    for (int i = 0; i < 200; i++) {
        shake_kick(50);
        ASSERT_LE(fabsf(game.shake_velocity.x), 50);
        ASSERT_LE(fabsf(game.shake_velocity.y), 50);
    }
}

}  // namespace
