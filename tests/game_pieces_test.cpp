// Falling pieces: the five shapes, the column choice and its fallback, colours, drops and their draws, links,
// speed levels and the limit of forty pieces per level.
#include "support/game_fixture.h"

#include <math.h>
#include <string.h>

namespace {

// An empty falling-pieces board: no bricks, no pieces yet.
struct PieceTest : GameTest {
    TetrisModeState* tetris = &game.mode_state.tetris;
    void SetUp() override {
        GameTest::SetUp();
        game.mode = MODE_TETRIS;
        memset(&game.mode_state, 0, sizeof game.mode_state);
        memset(game.bricks, 0, sizeof game.bricks);
        game.brick_count = 0;
    }
};

// The generator state just before the first draw whose value satisfies want, searching from seed 1.
template <typename Want>
uint32_t seed_where(Want want) {
    for (uint32_t seed = 1;; seed++) {
        if (want(seed)) return seed;
    }
}

uint32_t draw(uint32_t seed, int32_t n) {
    uint32_t state = seed;
    uint32_t value = 0;
    for (int32_t i = 0; i < n; i++) value = predicted_next(&state);
    return value;
}

struct ShapeCase {
    int32_t shape;
    float half_size;
    float cells[4][2];   // in units of the pitch, in the order the bricks are made
};

class Shapes : public PieceTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(Shapes, FourBricksMadeRowByRowAtThePitchOfTheCells) {
    const ShapeCase& c = GetParam();
    // With the column given, the first draw picks the shape.
    random_state = seed_where([&](uint32_t s) { return (int32_t)(draw(s, 1) % 5) == c.shape; });
    spawn_piece(4, c.half_size, 1);

    float pitch = 2 * c.half_size + 0.25f;
    ASSERT_EQ(game.brick_count, 4);
    for (int32_t i = 0; i < 4; i++) {
        const Brick& brick = game.bricks[i];
        EXPECT_FLOAT_EQ(brick.local_position.x, c.cells[i][0] * pitch) << "cell " << i;
        EXPECT_FLOAT_EQ(brick.local_position.y, c.cells[i][1] * pitch) << "cell " << i;
        EXPECT_FLOAT_EQ(brick.position.x, brick.local_position.x);
        EXPECT_FLOAT_EQ(brick.half_size.x, c.half_size);
        EXPECT_FLOAT_EQ(brick.half_size.y, c.half_size);
        EXPECT_EQ(brick.hits, 1);
        EXPECT_EQ(brick.piece, 0);
        EXPECT_EQ(brick.parent, nullptr);
    }
    EXPECT_EQ(tetris->piece_count, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, Shapes,
                         ::testing::Values(ShapeCase{0, 1.5f, {{0, 0}, {1, 0}, {0, -1}, {0, -2}}},
                                           ShapeCase{1, 1.5f, {{1, 0}, {0, -1}, {1, -1}, {0, -2}}},
                                           ShapeCase{2, 1.5f, {{0, 0}, {-1, -1}, {0, -1}, {1, -1}}},
                                           ShapeCase{3, 1.5f, {{-1, 0}, {0, 0}, {-1, -1}, {0, -1}}},
                                           ShapeCase{4, 1.5f, {{-1, 1}, {-1, 0}, {-1, -1}, {-1, -2}}},
                                           ShapeCase{2, 4.0f, {{0, 0}, {-1, -1}, {0, -1}, {1, -1}}}));

struct ColumnCase {
    const char* name;
    uint32_t seed;
    float half_size;
    int32_t last_column;
    int32_t column;           // argument: -1 for a random one
    int32_t expect_column;
};

class Columns : public PieceTest, public ::testing::WithParamInterface<ColumnCase> {};

TEST_P(Columns, ARandomColumnAvoidsTheLastOneUntilTheFallback) {
    const ColumnCase& c = GetParam();
    random_state = c.seed;
    tetris->last_column = c.last_column;
    spawn_piece(c.column, c.half_size, 0);

    EXPECT_EQ(tetris->last_column, c.expect_column);
    int32_t columns = (int32_t)((1 / c.half_size) * 20);
    float width = 160.0f / (float)columns;
    EXPECT_NEAR(tetris->piece_positions[0].x, -80 + width * 0.5f + (float)c.expect_column * width, 1e-4f);
    EXPECT_FLOAT_EQ(tetris->piece_positions[0].y, 55);
}

// The seeds were found by running the generator: the fallback ones give ten draws in a row in the last
// column, so the eleventh decides (c + 1, or 0 from the last two columns, which may be the last column itself).
INSTANTIATE_TEST_SUITE_P(
    Cases, Columns,
    ::testing::Values(ColumnCase{"GivenColumnDrawsNothingForIt", 1, 1.5f, 6, 6, 6},
                      ColumnCase{"FirstDraw", 1, 1.5f, 6, -1, 8},
                      ColumnCase{"OneRedraw", 4, 1.5f, 6, -1, 5},
                      ColumnCase{"TwoRedraws", 16, 4.0f, 2, -1, 0},
                      ColumnCase{"FallbackNextColumn", 1428315, 4.0f, 1, -1, 3},
                      ColumnCase{"FallbackWrapsBeforeTheLastColumn", 10603302, 4.0f, 1, -1, 0},
                      ColumnCase{"FallbackMayLandOnTheLastColumn", 6503608, 4.0f, 3, -1, 3}),
    [](const ::testing::TestParamInfo<ColumnCase>& info) { return std::string(info.param.name); });

TEST_F(PieceTest, BigPieceColumnsAreFiveAcrossTheArena) {
    for (int32_t column = 0; column < 5; column++) {
        spawn_piece(column, 4.0f, 0);
        EXPECT_FLOAT_EQ(tetris->piece_positions[column].x, -64.0f + 32.0f * (float)column);
    }
}

uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) {
    return r << 16 | g << 8 | b;
}

class Colours : public PieceTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(Colours, OneBrightChannelOrTwoFromTheSecondColourDraw) {
    int32_t k = GetParam();
    // Draws with the column given: shape, then r1 (brightness), r2 (kind), and r3 for the two-channel kinds.
    uint32_t seed = seed_where([&](uint32_t s) { return (int32_t)(draw(s, 3) % 6) == k; });
    uint32_t m = draw(seed, 2) % 56;
    uint32_t hi = 200 + m;
    uint32_t lo = 55 - m;
    uint32_t t = 200 + draw(seed, 4) % 56;
    const uint32_t expected[6] = {rgb(hi, lo, lo), rgb(lo, hi, t), rgb(lo, hi, lo),
                                  rgb(lo, lo, hi), rgb(lo, t, hi), rgb(lo, hi, t)};
    random_state = seed;
    spawn_piece(2, 1.5f, 1);
    for (int32_t i = 0; i < 4; i++) EXPECT_EQ(game.bricks[i].colour, expected[k]) << "brick " << i;
    // Nothing else is drawn for the first piece of a level.
    uint32_t after = seed;
    for (int32_t i = 0; i < (k == 1 || k == 4 || k == 5 ? 4 : 3); i++) predicted_next(&after);
    EXPECT_EQ(random_state, after);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Colours, ::testing::Range(0, 6));

struct DropCase {
    const char* name;
    int32_t piece_count;
    int32_t stage;
    int32_t drops_on;
};

class Drops : public PieceTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(Drops, TheSecondPieceAndStageThreeCarryHarmOnEveryBrickAndDropsOnMayCarryHelp) {
    const DropCase& c = GetParam();
    tetris->piece_count = c.piece_count;
    tetris->stage = c.stage;
    tetris->drops_on = c.drops_on;
    // Column, shape and colour draws come first; then each brick's drop draws in the order they are made.
    uint32_t seed = 12345;
    uint32_t state = seed;
    predicted_next(&state);
    predicted_next(&state);
    uint32_t kind = predicted_next(&state) % 6;
    if (kind == 1 || kind == 4 || kind == 5) predicted_next(&state);
    int32_t expected[4];
    for (int32_t i = 0; i < 4; i++) {
        if (c.piece_count == 1 || c.stage == 3) {
            expected[i] = (int32_t)(predicted_next(&state) & 3) + POWERUP_SKULL;
        } else if (c.drops_on) {
            expected[i] = predicted_next(&state) % 3 == 0 ? (int32_t)(predicted_next(&state) & 3) : POWERUP_NONE;
        } else {
            expected[i] = POWERUP_NONE;
        }
    }
    random_state = seed;
    spawn_piece(5, 1.5f, 1);
    for (int32_t i = 0; i < 4; i++) {
        EXPECT_EQ(game.bricks[i].drop_kind, expected[i]) << "brick " << i;
        EXPECT_EQ(game.bricks[i].piece, c.piece_count);
    }
    EXPECT_EQ(random_state, state);
}

INSTANTIATE_TEST_SUITE_P(Cases, Drops,
                         ::testing::Values(DropCase{"FirstPieceNone", 0, 0, 0},
                                           DropCase{"SecondPieceHarm", 1, 0, 0},
                                           DropCase{"StageThreeHarm", 6, 3, 0},
                                           DropCase{"StageThreeHarmEvenWithDropsOn", 6, 3, 1},
                                           DropCase{"DropsOnMayHelp", 6, 4, 1},
                                           DropCase{"LaterPieceWithoutDropsNone", 6, 2, 0}),
                         [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

TEST_F(PieceTest, ALinkedPieceLinksEachBrickToTheOtherThreeInOrderAndABigOneStaysApart) {
    spawn_piece(3, 1.5f, 1);
    spawn_piece(3, 4.0f, 0);
    for (int32_t i = 0; i < 4; i++) {
        int32_t next = 0;
        for (int32_t j = 0; j < 4; j++) {
            if (j != i) {
                EXPECT_EQ(game.bricks[i].links[next++], &game.bricks[j]) << "brick " << i;
            }
        }
        EXPECT_EQ(game.bricks[4 + i].links[0], nullptr);
    }
    destroy_brick(&game.bricks[4], &game.balls[0], 1);
    EXPECT_EQ(game.bricks[5].hits, 1);  // a big piece is broken brick by brick
    destroy_brick(&game.bricks[1], &game.balls[0], 1);
    for (int32_t i = 0; i < 4; i++) EXPECT_EQ(game.bricks[i].hits, 0);
}

TEST_F(PieceTest, LaterPiecesAreFasterUpToTwo) {
    const struct {
        int32_t piece_count;
        float speed_level;
    } cases[] = {{0, 1}, {1, 1.15f}, {3, 1.45f}, {6, 1.9f}, {7, 2}, {20, 2}};
    for (const auto& c : cases) {
        tetris->piece_count = c.piece_count;
        int32_t first = game.brick_count;
        spawn_piece(0, 1.5f, 1);
        EXPECT_EQ(game.brick_count, first + 4);
        for (int32_t i = first; i < first + 4; i++) {
            EXPECT_NEAR(game.bricks[i].speed_level, c.speed_level, 1e-6f) << "piece " << c.piece_count;
        }
    }
}

TEST_F(PieceTest, TheSpawnerStopsAtThirtyNinePiecesAndNoPieceIsMadeBeyondForty) {
    tetris->piece_count = 38;
    tetris->spawner_on = 1;
    spawn_piece(-1, 1.5f, 1);
    EXPECT_EQ(tetris->piece_count, 39);
    EXPECT_EQ(tetris->spawner_on, 0);

    spawn_piece(-1, 4.0f, 0);  // the fortieth piece still has its place
    EXPECT_EQ(tetris->piece_count, 40);
    EXPECT_FLOAT_EQ(tetris->piece_positions[39].y, 55);
    EXPECT_EQ(game.brick_count, 8);

    // Every place is taken: the request makes nothing and draws nothing.
    tetris->step_timer = 0.75f;
    tetris->rotation_phase = 2;
    uint32_t state = random_state;
    spawn_piece(-1, 1.5f, 1);
    EXPECT_EQ(tetris->piece_count, 40);
    EXPECT_EQ(game.brick_count, 8);
    EXPECT_EQ(random_state, state);
    EXPECT_FLOAT_EQ(tetris->step_timer, 0.75f);
    EXPECT_EQ(tetris->rotation_phase, 2);
    EXPECT_EQ(game.bricks[8].hits, 0);
}

}  // namespace
