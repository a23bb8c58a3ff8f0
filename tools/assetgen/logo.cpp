// The title logo strip: the five modes in a row as small figures (bricks and ball, bricks and capsule,
// two paddles, stacked pieces, invaders over the paddle), and its flash in the cool colours.
#include "tools/assetgen/assetgen.h"

// The strip's shape matches the rectangle the title screen draws it into (57.14 by 4.2 world units).
constexpr int32_t logo_width = 272;
constexpr int32_t logo_height = 20;
constexpr int32_t figure_width = 46;

struct LogoColours {
    uint32_t rows[4];     // brick rows and pieces
    uint32_t paddle;
    uint32_t ball;
    uint32_t capsule;
    uint32_t alien;
};

// The warm set follows the title's warm ramp, the flash its cool ramp.
static const LogoColours logo_warm = {{0xff0080, 0xff6d80, 0xffb680, 0xffda80}, 0x00ff00, 0xffffff, 0x1f9e45, 0xff4880};
static const LogoColours logo_cool = {{0x00ff7f, 0x00db7f, 0x00b77f, 0x6ff0ff}, 0xffffff, 0xfffca2, 0xc0203a, 0x00ff7f};

static void draw_brick_rows(Picture* p, int32_t ox, const LogoColours& c, int32_t rows, const int32_t* gaps) {
    for (int32_t r = 0; r < rows; r++)
        for (int32_t b = 0; b < 5; b++)
            if (!(gaps[r] >> b & 1)) fill_block(p, ox + 9 * b, 1 + 4 * r, 8, 3, c.rows[r]);
}

static void draw_breakout(Picture* p, int32_t ox, const LogoColours& c) {
    static const int32_t gaps[3] = {0, 0, 0x0a};
    draw_brick_rows(p, ox, c, 3, gaps);
    fill_block(p, ox + 25, 12, 2, 2, c.ball);
    fill_block(p, ox + 16, 17, 14, 2, c.paddle);
}

static void draw_power_breakout(Picture* p, int32_t ox, const LogoColours& c) {
    static const int32_t gaps[2] = {0, 0x04};
    draw_brick_rows(p, ox, c, 2, gaps);
    fill_block(p, ox + 20, 10, 5, 5, c.capsule);
    fill_block(p, ox + 21, 9, 3, 7, c.capsule);
    fill_block(p, ox + 19, 11, 7, 3, c.capsule);
    fill_block(p, ox + 22, 11, 1, 3, 0xffffff);
    fill_block(p, ox + 35, 9, 2, 2, c.ball);
    fill_block(p, ox + 18, 17, 14, 2, c.paddle);
}

static void draw_pong(Picture* p, int32_t ox, const LogoColours& c) {
    fill_block(p, ox + 2, 3, 2, 10, c.paddle);
    fill_block(p, ox + 42, 7, 2, 10, c.rows[0]);
    for (int32_t y = 1; y < logo_height - 1; y += 4) fill_block(p, ox + 22, y, 2, 2, c.rows[3]);
    fill_block(p, ox + 12, 9, 2, 2, c.ball);
}

static void draw_falling_pieces(Picture* p, int32_t ox, const LogoColours& c) {
    // Columns of each row that hold a cell, bit 0 the leftmost of eleven; the piece colour by row.
    static const int32_t cells[4] = {0x070, 0x020, 0x663, 0x77f};
    static const int32_t colour_of_row[4] = {0, 0, 1, 2};
    for (int32_t r = 0; r < 4; r++)
        for (int32_t col = 0; col < 11; col++)
            if (cells[r] >> col & 1) fill_block(p, ox + 1 + 4 * col, 3 + 4 * r, 3, 3, c.rows[colour_of_row[r] + (r == 3 && col > 5)]);
}

static void draw_invaders(Picture* p, int32_t ox, const LogoColours& c) {
    static const char* alien[7] = {
        "....###....",
        "..#######..",
        ".##.###.##.",
        "###########",
        "#.#######.#",
        "..#.#.#.#..",
        ".#.......#.",
    };
    for (int32_t a = 0; a < 2; a++)
        for (int32_t y = 0; y < 7; y++)
            for (int32_t x = 0; x < 11; x++)
                if (alien[y][x] == '#') put_pixel(p, ox + 6 + 21 * a + x, 1 + y, c.alien);
    fill_block(p, ox + 23, 10, 1, 3, c.ball);
    fill_block(p, ox + 16, 17, 14, 2, c.paddle);
}

static Picture draw_strip(const LogoColours& colours) {
    Picture strip = make_picture(logo_width, logo_height);
    void (*figures[5])(Picture*, int32_t, const LogoColours&) = {
        draw_breakout, draw_power_breakout, draw_pong, draw_falling_pieces, draw_invaders};
    for (int32_t i = 0; i < 5; i++) {
        int32_t cell_left = i * logo_width / 5;
        int32_t cell_width = (i + 1) * logo_width / 5 - cell_left;
        figures[i](&strip, cell_left + (cell_width - figure_width) / 2, colours);
    }
    return strip;
}

void make_logo(Picture* logo, Picture* flash) {
    *logo = draw_strip(logo_warm);
    *flash = draw_strip(logo_cool);
}
