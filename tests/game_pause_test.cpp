// Pause and mute through the real frame: a paused play stands still and goes on as if it never
// stopped, what pauses and what plays on, the sound while paused or muted, the volumes' gains.
#include "support/game_fixture.h"

#include <string.h>

#include <vector>

namespace {

using GamePause = GameTest;

constexpr float frame_dt = 1.0f / 60;

std::vector<uint32_t> picture() {
    return std::vector<uint32_t>(back_buffer.pixels, back_buffer.pixels + (size_t)back_buffer.width * back_buffer.height);
}

// Some play with the paddle moving, so that the ball, the springs and the particles are all on the go.
void play_for(GameInput* input, int32_t frames, int32_t first) {
    for (int32_t i = 0; i < frames; i++) run_frame(input, frame_dt, ((first + i) % 7) - 3, (first + i) % 3 - 1);
}

// The pause's own fields as another snapshot has them, so that two snapshots can be compared whole.
void take_pause_fields(GameSnapshot* into, const GameSnapshot* from) {
    into->game.paused = from->game.paused;
    into->game.frozen_width = from->game.frozen_width;
    into->game.frozen_height = from->game.frozen_height;
    into->game.frozen_pixels = from->game.frozen_pixels;
}

}  // namespace

// Paused for many frames, with the mouse moving, nothing changes: not the game, the voices, the
// generator, the camera nor total_time. Played on, the frames are those of a run that never paused.
TEST_F(GamePause, PausedPlayStandsStillAndPlaysOnAsIfNeverPaused) {
    start_playing(MODE_POWER_BREAKOUT);
    play_for(&input, 90, 0);
    static GameSnapshot before, paused, now;
    memset(&before, 0, sizeof before);
    memset(&paused, 0, sizeof paused);
    save_game_snapshot(&before);

    // The run that never pauses.
    std::vector<std::vector<uint32_t>> unpaused;
    for (int32_t i = 0; i < 60; i++) {
        play_for(&input, 1, 90 + i);
        unpaused.push_back(picture());
    }
    static GameSnapshot unpaused_end;
    memset(&unpaused_end, 0, sizeof unpaused_end);
    save_game_snapshot(&unpaused_end);

    restore_game_snapshot(&before);
    run_frame(&input, frame_dt, 5, 5, "P");
    ASSERT_TRUE(game.paused);
    EXPECT_EQ(game_paused, 1);
    save_game_snapshot(&paused);
    take_pause_fields(&before, &paused);
    EXPECT_EQ(memcmp(&before, &paused, sizeof before), 0) << "the frame that pauses moves nothing";
    for (int32_t i = 0; i < 200; i++) {
        run_frame(&input, frame_dt, 7 - i % 15, i % 5 - 2, i % 2 ? "p" : "");
        memset(&now, 0, sizeof now);
        save_game_snapshot(&now);
        ASSERT_EQ(memcmp(&now, &paused, sizeof now), 0) << "paused frame " << i;
    }

    run_frame(&input, frame_dt, 90 % 7 - 3, 90 % 3 - 1, "P");
    EXPECT_FALSE(game.paused);
    EXPECT_EQ(game_paused, 0);
    EXPECT_EQ(picture(), unpaused[0]) << "the frame that plays on is the next frame of the play";
    for (int32_t i = 1; i < 60; i++) {
        play_for(&input, 1, 90 + i);
        ASSERT_EQ(picture(), unpaused[(size_t)i]) << "frame " << i << " after playing on";
    }
    memset(&now, 0, sizeof now);
    save_game_snapshot(&now);
    EXPECT_EQ(memcmp(&now, &unpaused_end, sizeof now), 0);
}

// Which input pauses where, and what plays on. Each case starts in play or on the title screen,
// runs its frames of events, and ends paused or not, on the title or in play.
TEST_F(GamePause, WhatPausesAndWhatPlaysOn) {
    struct Case {
        const char* what;
        int32_t in_play;
        int32_t focus_setting;
        std::vector<const char*> frames;
        int32_t paused, on_title;
    };
    const Case cases[] = {
        {"P pauses the play", 1, 0, {"P"}, 1, 0},
        {"the Pause key held is one press", 1, 0, {"P", "P", "P"}, 1, 0},
        {"P again plays on", 1, 0, {"P", "p", "P"}, 0, 0},
        {"a click plays on", 1, 0, {"P", "L"}, 0, 0},
        {"a press and release of the button in one frame is no click", 1, 0, {"P", "Ll"}, 1, 0},
        {"a press and release of P in one frame pauses nothing", 1, 0, {"Pp"}, 0, 0},
        {"Escape while paused leaves for the title", 1, 0, {"P", "E"}, 0, 1},
        {"P on the title screen does nothing", 0, 0, {"P", "p", "P"}, 0, 1},
        {"losing the focus plays on by default", 1, 0, {"F"}, 0, 0},
        {"losing the focus pauses when config.txt asks", 1, 1, {"F"}, 1, 0},
        {"the focus coming back keeps the pause", 1, 1, {"F", "", ""}, 1, 0},
        {"losing the focus on the title screen pauses nothing", 0, 1, {"F"}, 0, 1},
        {"M mutes without pausing", 1, 0, {"M"}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_game(1);
        input = GameInput{};
        run_frame(&input, frame_dt);
        if (c.in_play) start_playing(MODE_BREAKOUT);
        pause_on_focus_loss = c.focus_setting;
        for (const char* events : c.frames) run_frame(&input, frame_dt, 0, 0, events);
        EXPECT_EQ(game.paused, c.paused);
        EXPECT_EQ(game_paused, c.paused);
        EXPECT_EQ(game.on_title, c.on_title);
    }
}

// The paused picture: the play's last picture dimmed toward the title's colour, the panel over it,
// the same frame after frame; a resize while paused draws it again on the new buffer.
TEST_F(GamePause, PausedPictureIsTheFrozenPlayDimmedUnderThePanel) {
    start_playing(MODE_BREAKOUT);
    play_for(&input, 30, 0);
    std::vector<uint32_t> last = picture();
    int32_t corner = 2;   // a pixel of the frame colour around the arena, far from the panel
    run_frame(&input, frame_dt, 0, 0, "P");
    std::vector<uint32_t> dimmed = picture();
    EXPECT_EQ(dimmed[(size_t)corner], lerp_color(last[(size_t)corner], 0.6f, title_colour));
    PixelRect panel = world_rect_pixels(Vec2{0, 4}, Vec2{62, 15});
    EXPECT_EQ(dimmed[(size_t)(panel.y0 + 1) * back_buffer.width + panel.x0 + 1], banner_colour);
    for (int32_t i = 0; i < 5; i++) run_frame(&input, frame_dt);
    EXPECT_EQ(picture(), dimmed) << "dimmed once, not again every frame";

    // A new buffer of the same size, as a resize gives: the still parts of the play drawn again.
    std::vector<uint32_t> replacement((size_t)back_buffer.width * back_buffer.height, 0);
    uint32_t* own = back_buffer.pixels;
    back_buffer.pixels = replacement.data();
    run_frame(&input, frame_dt);
    EXPECT_EQ(replacement[(size_t)corner], dimmed[(size_t)corner]);
    EXPECT_EQ(replacement[(size_t)(panel.y0 + 1) * back_buffer.width + panel.x0 + 1], banner_colour);
    back_buffer.pixels = own;
}

// The mixer's gains as the game sets them: 1 at the default volumes, the volumes of config.txt,
// none while muted, the music alone and softer while paused, and back again to the bit.
TEST_F(GamePause, GainsFollowTheVolumesThePauseAndTheMute) {
    struct Case {
        const char* what;
        float music, sound;
        std::vector<const char*> frames;
        float music_gain, sound_gain;
        int32_t muted;
    };
    const Case cases[] = {
        {"the defaults", 1, 1, {""}, 1, 1, 0},
        {"the volumes", 0.5f, 0.25f, {""}, 0.5f, 0.25f, 0},
        {"no volume", 0, 0, {""}, 0, 0, 0},
        {"paused", 1, 1, {"P"}, paused_music_share, 0, 0},
        {"paused at half music", 0.5f, 1, {"P"}, 0.5f * paused_music_share, 0, 0},
        {"played on", 1, 1, {"P", "p", "P"}, 1, 1, 0},
        {"muted", 1, 1, {"M"}, 0, 0, 1},
        {"muted and paused", 1, 1, {"M", "m", "P"}, 0, 0, 1},
        {"unmuted", 0.5f, 0.25f, {"M", "m", "M"}, 0.5f, 0.25f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_game(1);
        input = GameInput{};
        music_volume = c.music;
        sound_volume = c.sound;
        run_frame(&input, frame_dt);
        start_playing(MODE_BREAKOUT);
        for (const char* events : c.frames) run_frame(&input, frame_dt, 0, 0, events);
        EXPECT_EQ(voice_group_gains[VOICE_GROUP_MUSIC], c.music_gain);
        EXPECT_EQ(voice_group_gains[VOICE_GROUP_SOUND], c.sound_gain);
        EXPECT_EQ(game.muted, c.muted);
    }
}

// While paused the play's looping voices are silent and the music goes on: a block mixed from the
// whole pool is the block of its music voices alone. Before the pause the loops were heard.
TEST_F(GamePause, OnlyTheMusicIsHeardWhilePaused) {
    start_playing(MODE_BREAKOUT);
    play_for(&input, 40, 0);
    static SoundOutput output;
    init_sound_output(&output);
    output.frames_to_mix = 2048;
    static PlayingSound pool[voice_count];
    auto mix_block = [&](int32_t music_only) {
        memcpy(pool, voice_pool, sizeof pool);
        PlayingSound* free_list = free_voices;
        if (music_only) {
            for (PlayingSound& voice : voice_pool) {
                if (voice.group != VOICE_GROUP_MUSIC) voice.active = 0;
            }
        }
        memset(output.mix_buffer, 0, 2 * sizeof(int16_t) * (size_t)output.frames_to_mix);
        mix_sounds(&output);
        std::vector<int16_t> mixed(output.mix_buffer, output.mix_buffer + 2 * output.frames_to_mix);
        memcpy(voice_pool, pool, sizeof pool);
        free_voices = free_list;
        return mixed;
    };
    int32_t looping_heard = 0;
    for (int32_t i = reserved_voices - 1; i >= 0; i--) {
        PlayingSound* voice = &voice_pool[i];
        if (voice->group != VOICE_GROUP_MUSIC && voice->looping && voice->target_volume > 0) looping_heard = 1;
    }
    ASSERT_TRUE(looping_heard) << "a looping voice of the play is heard before the pause";
    EXPECT_NE(mix_block(0), mix_block(1));

    run_frame(&input, frame_dt, 0, 0, "P");
    EXPECT_EQ(mix_block(0), mix_block(1));
    run_frame(&input, frame_dt, 0, 0, "pP");
    EXPECT_NE(mix_block(0), mix_block(1)) << "the loops are back";
}

// M says on screen what it did, for a moment, and changes nothing else: from the same state, the
// frames with the note differ from the frames without it only in the note's white, and once the note
// is over they are the same.
TEST_F(GamePause, MuteNoteShowsBrieflyAndChangesNothingElse) {
    start_playing(MODE_PONG);
    play_for(&input, 20, 0);
    static GameSnapshot start;
    save_game_snapshot(&start);
    std::vector<std::vector<uint32_t>> quiet;
    for (int32_t i = 0; i < 120; i++) {
        play_for(&input, 1, i);
        quiet.push_back(picture());
    }
    restore_game_snapshot(&start);
    int32_t noted_frames = 0;
    for (int32_t i = 0; i < 120; i++) {
        run_frame(&input, frame_dt, (i % 7) - 3, i % 3 - 1, i == 0 ? "M" : "");
        std::vector<uint32_t> now = picture();
        int32_t differs = 0;
        for (size_t p = 0; p < now.size(); p++) {
            if (now[p] == quiet[(size_t)i][p]) continue;
            differs = 1;
            ASSERT_EQ(now[p], 0xFFFFFFu) << "frame " << i << ", pixel " << p;
        }
        noted_frames += differs;
    }
    EXPECT_TRUE(game.muted);
    EXPECT_GT(noted_frames, 80);
    EXPECT_LT(noted_frames, 100) << "the note lasts a second and a half";
}
