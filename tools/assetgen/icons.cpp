// The seven power-up icons: a round badge, green for the helpful effects and red for the harmful ones,
// with a white symbol drawn from a text grid.
#include "tools/assetgen/assetgen.h"

#include <math.h>

constexpr int32_t icon_side = 16;

// Badge colours of one family: rim, body, light upper left, shade lower right.
struct BadgeColours {
    uint32_t rim, body, light, shade;
};

static const BadgeColours helpful_badge = {0x0b3d1a, 0x1f9e45, 0x5fd97a, 0x14702f};
static const BadgeColours harmful_badge = {0x460a16, 0xc0203a, 0xf2647a, 0x86142a};

// Symbol grids: '#' the symbol's main colour, '+' its second colour, anything else shows the badge.
struct IconDesign {
    const char* name;
    const BadgeColours* badge;
    uint32_t main_colour, second_colour;
    const char* rows[icon_side];
};

// In bitmap slot order: shield, gun, fire, reverse, skull, slow, solid.
static const IconDesign icon_designs[7] = {
    {"shield", &helpful_badge, 0xffffff, 0x1f6fd0, {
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

// The round badge: a dark rim, a body lit from the upper left.
static void draw_badge(Picture* picture, const BadgeColours& colours) {
    const float centre = (icon_side - 1) * 0.5f;
    for (int32_t y = 0; y < icon_side; y++) {
        for (int32_t x = 0; x < icon_side; x++) {
            float dx = x - centre, dy = y - centre;
            float distance = sqrtf(dx * dx + dy * dy);
            if (distance > 7.9f) continue;
            uint32_t colour = colours.body;
            if (distance > 6.9f) colour = colours.rim;
            else if (distance > 5.6f && dx + dy < -3.0f) colour = colours.light;
            else if (distance > 5.6f && dx + dy > 3.0f) colour = colours.shade;
            put_pixel(picture, x, y, colour);
        }
    }
}

void make_icons(Picture icons[7]) {
    for (int32_t i = 0; i < 7; i++) {
        const IconDesign& design = icon_designs[i];
        Picture picture = make_picture(icon_side, icon_side);
        draw_badge(&picture, *design.badge);
        for (int32_t y = 0; y < icon_side; y++) {
            for (int32_t x = 0; x < icon_side; x++) {
                char cell = design.rows[y][x];
                if (cell == '#') put_pixel(&picture, x, y, design.main_colour);
                if (cell == '+') put_pixel(&picture, x, y, design.second_colour);
            }
        }
        icons[i] = picture;
    }
}
