// The arena: the spring rule every springy thing follows, the three walls with the frame around them, the clear.
#include "game/game.h"

// Wall springs.
constexpr float wall_stiffness = 150.0f;
constexpr float wall_damping = 7.0f;

void step_spring(float* x, float* velocity, float rest, float stiffness, float damping, float dt) {
    int32_t steps = 1;
    while (dt / (float)steps > spring_step_limit) steps++;
    float step = dt / (float)steps;
    for (int32_t i = 0; i < steps; i++) {
        float a = (rest - *x) * stiffness - *velocity * damping;
        *velocity += a * step;
        *x += a * (step * step) / 2 + *velocity * step;
    }
}

void step_arena_walls(float dt) {
    Arena* arena = &game.arena;
    step_spring(&arena->left_x, &arena->left_velocity, -arena->half_width, wall_stiffness, wall_damping, dt);
    step_spring(&arena->right_x, &arena->right_velocity, arena->half_width, wall_stiffness, wall_damping, dt);
    step_spring(&arena->top_y, &arena->top_velocity, arena->half_height, wall_stiffness, wall_damping, dt);
    draw_arena_frame();
}

void draw_arena_frame() {
    const Arena* arena = &game.arena;
    fill_around_arena(Vec2{0, 0}, arena->left_x, arena->right_x, arena->top_y, mode_colours[game.mode].frame_colour);
}

void clear_back_buffer(uint32_t colour) {
    fill_pixel_rect(0, 0, back_buffer.width, back_buffer.height, colour);
}

// The whole buffer, not only the arena as the walls stand now: the walls spring before the frame
// fill paints around them, and a wall moving outward would otherwise leave a strip of the previous
// frame between its old and its new place. Inside the walls this is the arena; outside, the frame
// fill covers it.
void draw_arena_background() {
    clear_back_buffer(mode_colours[game.mode].arena_colour);
}
