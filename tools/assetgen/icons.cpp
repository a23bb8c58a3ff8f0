// The seven power-up icons: a badge with a white symbol drawn from a text grid. Helpful effects have a
// round blue badge, harmful ones an eight-sided red one, so that shape tells them apart as well as
// colour (blue and red stay apart for every common colour-vision deficiency, green and red do not).
// Every badge is edged by a light outer line and a dark one inside it: over any arena and over the
// shield glow one of the two stands out.
#include "tools/assetgen/assetgen.h"

#include <math.h>

constexpr int32_t icon_side = 16;

// Badge colours of one family and its outline: rim, body, light upper left, shade lower right.
struct BadgeColours {
    uint32_t rim, body, light, shade;
    int32_t eight_sided;
};

static const BadgeColours helpful_badge = {0x0a1a3c, 0x1f6fe0, 0x6fb2ff, 0x14489a, 0};
static const BadgeColours harmful_badge = {0x2a0508, 0xc8202c, 0xf26a6a, 0x86141c, 1};

// The light line around every badge.
constexpr uint32_t badge_edge = 0xf4f4f4;

// Symbol grids: '#' the symbol's main colour, '+' its second colour, anything else shows the badge.
struct IconDesign {
    const char* name;
    const BadgeColours* badge;
    uint32_t main_colour, second_colour;
    const char* rows[icon_side];
};

// In bitmap slot order: shield, gun, fire, reverse, skull, slow, solid.
static const IconDesign icon_designs[7] = {
    {"shield", &helpful_badge, 0xffffff, 0x1f9e45, {
        "................",
        "................",
        "................",
        "...##########...",
        "...####++####...",
        "...####++####...",
        "...##++++++##...",
        "...##++++++##...",
        "...####++####...",
        "....###++###....",
        ".....##++##.....",
        "......####......",
        ".......##.......",
        "................",
        "................",
        "................",
    }},
    // A pistol seen from the side, its muzzle flashing: a long slide, a trigger guard and a grip
    // slanting back, one solid white shape that no other icon has.
    {"gun", &helpful_badge, 0xffffff, 0xffe040, {
        "................",
        "................",
        "................",
        "................",
        "..##########.+..",
        "..##########++..",
        "..##########.+..",
        "...####.#.......",
        "...######.......",
        "..####..........",
        "..####..........",
        "..####..........",
        "................",
        "................",
        "................",
        "................",
    }},
    {"fire", &helpful_badge, 0xffa020, 0xfff070, {
        "................",
        "................",
        ".......#........",
        ".......##.......",
        "......###.......",
        "......####..#...",
        ".....#####.##...",
        "....#######+#...",
        "....####+####...",
        "...####+++###...",
        "...###+++++##...",
        "...###+++++##...",
        "....##+++++#....",
        ".....######.....",
        "................",
        "................",
    }},
    {"reverse", &harmful_badge, 0xffffff, 0xffffff, {
        "................",
        "................",
        "..........#.....",
        "..........##....",
        "...##########...",
        "...###########..",
        "...##########...",
        "..........##....",
        ".....#....#.....",
        "....##..........",
        "...##########...",
        "..###########...",
        "...##########...",
        "....##..........",
        ".....#..........",
        "................",
    }},
    {"skull", &harmful_badge, 0xffffff, 0x2a0008, {
        "................",
        "................",
        ".....######.....",
        "....########....",
        "...##########...",
        "...##########...",
        "...#+++##+++#...",
        "...#+++##+++#...",
        "...##########...",
        "....###++###....",
        ".....######.....",
        ".....#+#+#+.....",
        ".....######.....",
        "................",
        "................",
        "................",
    }},
    {"slow", &harmful_badge, 0xffffff, 0xffd040, {
        "................",
        "................",
        "...##########...",
        "....#++++++#....",
        "....#++++++#....",
        ".....#++++#.....",
        "......#++#......",
        ".......##.......",
        ".......##.......",
        "......#..#......",
        ".....#....#.....",
        "....#..++..#....",
        "....#++++++#....",
        "...##########...",
        "................",
        "................",
    }},
    // A small wall of three courses of bricks, its joints staggered and its corners square, standing
    // clear of the round badge so that its outline reads as a wall.
    {"solid", &harmful_badge, 0xffffff, 0x3a0610, {
        "................",
        "................",
        "................",
        "................",
        "...####+#####...",
        "...####+#####...",
        "...++++++++++...",
        "...##+####+##...",
        "...##+####+##...",
        "...++++++++++...",
        "...####+#####...",
        "...####+#####...",
        "................",
        "................",
        "................",
        "................",
    }},
};

// The badge: round, or eight-sided (a square with its corners cut); the light edge, the dark rim
// inside it, a body lit from the upper left. With outline set only the edge and the rim are drawn
// (over the symbol, so that nothing breaks the outline).
static void draw_badge(Picture* picture, const BadgeColours& colours, int32_t outline) {
    const float centre = (icon_side - 1) * 0.5f;
    for (int32_t y = 0; y < icon_side; y++) {
        for (int32_t x = 0; x < icon_side; x++) {
            float dx = x - centre, dy = y - centre;
            float distance = sqrtf(dx * dx + dy * dy);
            if (colours.eight_sided) distance = fmaxf(fmaxf(fabsf(dx), fabsf(dy)), 0.64f * (fabsf(dx) + fabsf(dy)));
            if (distance > 7.9f || (outline && distance <= 5.9f)) continue;
            uint32_t colour = colours.body;
            if (distance > 6.9f) colour = badge_edge;
            else if (distance > 5.9f) colour = colours.rim;
            else if (distance > 4.8f && dx + dy < -3.0f) colour = colours.light;
            else if (distance > 4.8f && dx + dy > 3.0f) colour = colours.shade;
            put_pixel(picture, x, y, colour);
        }
    }
}

void make_icons(Picture icons[7]) {
    for (int32_t i = 0; i < 7; i++) {
        const IconDesign& design = icon_designs[i];
        Picture picture = make_picture(icon_side, icon_side);
        draw_badge(&picture, *design.badge, 0);
        for (int32_t y = 0; y < icon_side; y++) {
            for (int32_t x = 0; x < icon_side; x++) {
                char cell = design.rows[y][x];
                if (cell == '#') put_pixel(&picture, x, y, design.main_colour);
                if (cell == '+') put_pixel(&picture, x, y, design.second_colour);
            }
        }
        draw_badge(&picture, *design.badge, 1);
        icons[i] = picture;
    }
}
