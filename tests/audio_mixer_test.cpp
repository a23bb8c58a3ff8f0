// The voice pool and mixer: voice rotation, release, interpolation, pan, saturation, follow and late samples.
#include "audio/audio.h"
#include "audio/voice_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string.h>
#include <thread>
#include <vector>

namespace {

// A sound the test fills in; frames × channels samples.
struct TestSound {
    std::vector<int16_t> data;
    Sound sound = {};
};

void make_sound(TestSound* s, int32_t frames, int32_t channels) {
    s->data.assign((size_t)frames * channels, 0);
    s->sound.sample_count = frames;
    s->sound.channels = channels;
    s->sound.samples = s->data.data();
}

class Mixer : public ::testing::Test {
protected:
    SoundOutput output;
    int32_t chosen_path = mix_path;

    // No voice is left playing a test's sound, which ends with the test, for the suites after it to mix.
    void TearDown() override {
        mix_path = chosen_path;
        for (float& gain : voice_group_gains) gain = 1.0f;
        memset(voice_pool, 0, sizeof voice_pool);
        free_voices = nullptr;
        next_fresh_voice = 0;
    }

    void SetUp() override {
        for (float& gain : voice_group_gains) gain = 1.0f;
        memset(voice_pool, 0, sizeof voice_pool);
        free_voices = nullptr;
        next_fresh_voice = 0;
        reserved_voices = 0;
        listener = nullptr;
        init_sound_output(&output);
    }

    // Zeroes and mixes one block of frames; returns the left sample of frame i via left(i).
    void mix(int32_t frames) {
        output.frames_to_mix = frames;
        memset(output.mix_buffer, 0, (size_t)frames * 2 * sizeof(int16_t));
        mix_sounds(&output);
    }
    int16_t left(int32_t i) const { return output.mix_buffer[2 * i]; }
    int16_t right(int32_t i) const { return output.mix_buffer[2 * i + 1]; }

    int32_t free_list_length() const {
        int32_t n = 0;
        for (PlayingSound* v = free_voices; v && n <= voice_count; v = v->next_free) n++;
        return n;
    }
};

TEST_F(Mixer, RotationSkipsTheReservedVoicesWhenNoneIsFree) {
    TestSound music, blip;
    make_sound(&music, 100, 1);
    make_sound(&blip, 100, 1);
    for (int32_t i = 0; i < 26; i++) EXPECT_EQ(play_sound(&music.sound, 1), &voice_pool[i]);
    reserved_voices = next_fresh_voice;
    for (int32_t i = 26; i < voice_count; i++) EXPECT_EQ(play_sound(&blip.sound, 0), &voice_pool[i]);
    EXPECT_EQ(next_fresh_voice, 26);

    // All 22 one-shots still play: the rotation takes them over in order, twice round.
    for (int32_t round = 0; round < 2; round++) {
        for (int32_t i = 26; i < voice_count; i++) {
            voice_pool[i].position = 50;
            PlayingSound* voice = play_sound(&music.sound, 0);
            ASSERT_EQ(voice, &voice_pool[i]);
            EXPECT_EQ(voice->sound, &music.sound);
            EXPECT_EQ(voice->position, 0.0f);
        }
    }
    for (int32_t i = 0; i < 26; i++) EXPECT_EQ(voice_pool[i].looping, 1);
}

TEST_F(Mixer, OneShotPlaysEveryFrameOnceAndIsReleasedOnce) {
    TestSound s;
    make_sound(&s, 100, 1);
    for (int32_t k = 0; k < 100; k++) s.data[k] = (int16_t)(100 * (k + 1));

    // The same 150 frames, however the blocks fall.
    const std::vector<std::vector<int32_t>> splits = {{150}, {60, 90}, {99, 1, 50}, {100, 50}};
    for (const std::vector<int32_t>& blocks : splits) {
        SetUp();
        PlayingSound* voice = play_sound(&s.sound, 0);
        std::vector<int16_t> heard;
        for (int32_t frames : blocks) {
            mix(frames);
            for (int32_t i = 0; i < frames; i++) {
                heard.push_back(left(i));
                EXPECT_EQ(left(i), right(i));
            }
        }
        for (int32_t k = 0; k < 150; k++) EXPECT_EQ(heard[k], k < 100 ? 50 * (k + 1) : 0) << k;
        EXPECT_EQ(voice->active, 0);
        EXPECT_EQ(free_voices, voice);
        EXPECT_EQ(free_list_length(), 1);
        mix(10);
        EXPECT_EQ(free_list_length(), 1);
        EXPECT_EQ(play_sound(&s.sound, 0), voice);
        EXPECT_EQ(free_voices, nullptr);
    }
}

TEST_F(Mixer, LastFrameBlendsWithFrameZeroOnlyWhenLooping) {
    TestSound s;
    make_sound(&s, 100, 2);
    s.data[0] = 3000;
    s.data[1] = -3000;
    s.data[198] = 1000;
    s.data[199] = -1000;
    struct Case {
        int32_t looping;
        int16_t left, right;
        float position_after;
    };
    for (Case c : {Case{1, 1000, -1000, 0.5f}, Case{0, 500, -500, 100.5f}}) {
        SetUp();
        PlayingSound* voice = play_sound(&s.sound, c.looping);
        voice->position = 99.5f;
        mix(1);
        EXPECT_EQ(left(0), c.left) << c.looping;
        EXPECT_EQ(right(0), c.right) << c.looping;
        EXPECT_EQ(voice->position, c.position_after);
        EXPECT_EQ(voice->active, c.looping);
    }
}

uint32_t xorshift(uint32_t x) {
    return xorshift_next(&x);
}

TEST_F(Mixer, VariedVoiceDrawsVolumeThenSpeed) {
    TestSound s;
    make_sound(&s, 100, 1);
    float source = 3;

    random_state = 12345;
    PlayingSound* voice = play_sound_varied(&s.sound, 0.0f, &source);
    EXPECT_EQ(voice->volume, 1.0f);
    EXPECT_EQ(voice->target_volume, 1.0f);
    EXPECT_EQ(voice->speed, 1.0f);
    EXPECT_EQ(voice->looping, 0);
    EXPECT_EQ(voice->pan_source, &source);
    EXPECT_EQ(random_state, xorshift(xorshift(12345)));

    random_state = 777;
    uint32_t first = xorshift(777), second = xorshift(first);
    voice = play_sound_varied(&s.sound, 0.5f, nullptr);
    EXPECT_EQ(voice->volume, 0.5f + (float)first * 0x1p-32f * 1.0f);
    EXPECT_EQ(voice->target_volume, voice->volume);
    EXPECT_EQ(voice->speed, 0.5f + (float)second * 0x1p-32f * 1.0f);
    EXPECT_EQ(voice->pan_source, nullptr);
}

TEST_F(Mixer, EveryVoiceSaturatesInPoolOrder) {
    TestSound loud, quiet;
    make_sound(&loud, 10, 1);
    make_sound(&quiet, 10, 1);
    for (int16_t& v : loud.data) v = 32000;
    for (int16_t& v : quiet.data) v = -20000;
    PlayingSound* a = play_sound(&loud.sound, 1);
    PlayingSound* b = play_sound(&loud.sound, 1);
    PlayingSound* c = play_sound(&quiet.sound, 1);
    for (PlayingSound* v : {a, b}) v->volume = v->target_volume = 1.25f;   // +20000 each
    c->volume = c->target_volume = 2.0f;                                    // -20000

    b->active = c->active = 0;
    mix(1);
    EXPECT_EQ(left(0), 20000);
    b->active = 1;
    mix(1);
    EXPECT_EQ(left(0), 32767);
    // Clipped after the second voice, so the third one brings it down from 32767, not from 40000.
    c->active = 1;
    mix(1);
    EXPECT_EQ(left(0), 12767);
    EXPECT_EQ(right(0), 12767);
}

TEST_F(Mixer, PanLaw) {
    TestSound s;
    make_sound(&s, 10, 2);
    for (int32_t k = 0; k < 10; k++) {
        s.data[2 * k] = 1000;
        s.data[2 * k + 1] = 3000;
    }
    struct Case {
        float pan;
        int16_t left, right;
    };
    for (Case c : {Case{0, 500, 1500}, Case{1, 0, 2000}, Case{-1, 2000, 0}, Case{0.5f, 250, 1750},
                   Case{2, 0, 2000}}) {
        SetUp();
        PlayingSound* voice = play_sound(&s.sound, 1);
        voice->pan = c.pan;
        mix(1);
        EXPECT_EQ(left(0), c.left) << c.pan;
        EXPECT_EQ(right(0), c.right) << c.pan;
    }
}

// Each voice is heard at its volume times its group's gain, on every path: the gains of the sounds
// and the music apart, a fade going on underneath unchanged, a gain of 0 silent.
TEST_F(Mixer, GroupGainsScaleTheirOwnVoicesOnly) {
    TestSound s;
    make_sound(&s, 64, 1);
    for (int16_t& v : s.data) v = 8000;
    struct Case {
        float sound_gain, music_gain;
        // Half of each voice's frame is added: the sound voice at 8000 fading from 1 by an eighth a
        // frame (0.875 in frame 0, silent from frame 8), the music voice at 8000 x 0.5.
        int16_t first, last;
    };
    for (int32_t path = 0; path < mix_path_count; path++) {
        if (!mix_path_available(path)) continue;
        mix_path = path;
        for (Case c : {Case{1, 1, 5500, 2000}, Case{0, 1, 2000, 2000}, Case{1, 0, 3500, 0},
                       Case{0.5f, 0.5f, 2750, 1000}, Case{0, 0, 0, 0}}) {
            SCOPED_TRACE(testing::Message() << "path " << path << ", gains " << c.sound_gain << " / " << c.music_gain);
            SetUp();
            voice_group_gains[VOICE_GROUP_SOUND] = c.sound_gain;
            voice_group_gains[VOICE_GROUP_MUSIC] = c.music_gain;
            PlayingSound* sound = play_sound(&s.sound, 1);
            PlayingSound* music = play_sound(&s.sound, 1);
            music->group = VOICE_GROUP_MUSIC;
            music->volume = music->target_volume = 0.5f;
            sound->target_volume = 0.0f;
            sound->fade_speed = 44100.0f / 8;
            mix(16);
            EXPECT_EQ(left(0), c.first);
            EXPECT_EQ(left(15), c.last);
            EXPECT_EQ(sound->volume, 0.0f) << "the fade runs on whatever the gain";
        }
    }
}

TEST_F(Mixer, PanGlidesTowardsTheEmitterOnlyWhileAudible) {
    TestSound s;
    make_sound(&s, 44100, 1);
    float paddle_x = 10, ball_x = 210;   // 200 units right: pan target 1
    listener = &paddle_x;
    PlayingSound* voice = play_sound(&s.sound, 1);
    voice->pan_source = &ball_x;
    mix(441);
    EXPECT_NEAR(voice->pan, 0.1f, 1e-4f);

    voice->volume = voice->target_volume = 0;
    mix(441);
    EXPECT_NEAR(voice->pan, 0.1f, 1e-4f);
    EXPECT_EQ(voice->position, 882.0f);
}

TEST_F(Mixer, SilentVoiceStillAdvancesAndEnds) {
    TestSound s;
    make_sound(&s, 20000, 1);
    for (int16_t& v : s.data) v = 1000;
    PlayingSound* voice = play_sound(&s.sound, 0);
    voice->target_volume = 0;   // fades at 3 per second: silent after 14,700 frames
    mix(15000);
    EXPECT_EQ(voice->volume, 0.0f);
    EXPECT_GT(left(14000), 0);
    EXPECT_EQ(left(14999), 0);
    EXPECT_EQ(voice->position, 15000.0f);
    mix(5000);
    EXPECT_EQ(voice->active, 0);
    EXPECT_EQ(free_voices, voice);
}

TEST_F(Mixer, FollowerKeepsInStepWithTheVoiceItFollows) {
    TestSound title, play;
    make_sound(&title, 1000, 1);
    make_sound(&play, 1000, 1);
    for (int32_t k = 0; k < 1000; k++) title.data[k] = (int16_t)(2 * k);
    PlayingSound* follower = play_sound(&title.sound, 1);   // lower pool index: mixed first
    PlayingSound* leader = play_sound(&play.sound, 1);
    follower->follow = leader;
    leader->position = 10;
    leader->speed = 2;
    leader->volume = leader->target_volume = 0;

    mix(5);
    EXPECT_EQ(follower->speed, 2.0f);
    EXPECT_EQ(follower->position, 20.0f);
    EXPECT_EQ(leader->position, 20.0f);
    EXPECT_EQ(left(0), 10);   // frame 10 of the title music, at half gain
    EXPECT_EQ(left(4), 18);

    // The follower starts each block where the leader ended the last one, whatever it did meanwhile.
    follower->position = 500;
    follower->speed = 1;
    mix(5);
    EXPECT_EQ(left(0), 20);
    EXPECT_EQ(follower->position, 30.0f);
}

// The title music follows the play music, whose samples may still be decoding when both start.
TEST_F(Mixer, FollowerHoldsSilentUntilTheVoiceItFollowsHasSamples) {
    TestSound title, play;
    make_sound(&title, 1000, 1);
    make_sound(&play, 1000, 1);
    for (int32_t k = 0; k < 1000; k++) title.data[k] = (int16_t)(2 * (k + 1));
    play.sound.samples = nullptr;
    PlayingSound* follower = play_sound(&title.sound, 1);   // lower pool index: mixed first
    PlayingSound* leader = play_sound(&play.sound, 1);
    follower->follow = leader;
    leader->volume = leader->target_volume = 0;

    for (int32_t block = 0; block < 3; block++) {
        mix(100);
        for (int32_t i = 0; i < 100; i++) ASSERT_EQ(left(i), 0) << "block " << block << " frame " << i;
        EXPECT_EQ(follower->position, 0.0f);
    }

    // From the block the leader starts in, the title music plays on from its first frame, in step.
    __atomic_store_n(&play.sound.samples, play.data.data(), __ATOMIC_RELEASE);
    for (int32_t block = 0; block < 4; block++) {
        mix(100);
        for (int32_t i = 0; i < 100; i++) ASSERT_EQ(left(i), 100 * block + i + 1) << "block " << block;
        EXPECT_EQ(follower->position, leader->position);
    }
    EXPECT_EQ(leader->position, 400.0f);
}

// A leader whose sound fails to decode never plays: from the block that says so its follower plays
// on its own, from its first frame at its own speed, not the leader's.
TEST_F(Mixer, FollowerOfALeaderThatFailedForGoodPlaysOnItsOwn) {
    TestSound title, play;
    make_sound(&title, 1000, 1);
    for (int32_t k = 0; k < 1000; k++) title.data[k] = (int16_t)(2 * (k + 1));
    PlayingSound* follower = play_sound(&title.sound, 1);
    PlayingSound* leader = play_sound(&play.sound, 1);
    follower->follow = leader;
    leader->speed = 2;

    mix(100);   // still decoding: the follower waits
    for (int32_t i = 0; i < 100; i++) ASSERT_EQ(left(i), 0) << i;
    __atomic_store_n(&play.sound.failed, 1, __ATOMIC_RELEASE);
    for (int32_t block = 0; block < 3; block++) {
        mix(100);
        for (int32_t i = 0; i < 100; i++) ASSERT_EQ(left(i), 100 * block + i + 1) << "block " << block;
    }
    EXPECT_EQ(follower->position, 300.0f);
    EXPECT_EQ(follower->speed, 1.0f);
    EXPECT_EQ(leader->position, 0.0f);
}

// However the decoding job's publication falls within a block, the follower and its leader start
// in the same block: the follower's first frame is the title music's first, with no jump.
TEST_F(Mixer, FollowerStartsWithItsLeaderWhenSamplesArriveMidBlock) {
    TestSound title, play, quiet;
    make_sound(&title, 4000, 1);
    make_sound(&play, 4000, 1);
    make_sound(&quiet, 100, 1);
    for (int32_t k = 0; k < 4000; k++) title.data[k] = (int16_t)(2 * (k + 1));
    for (int32_t trial = 0; trial < 20; trial++) {
        SCOPED_TRACE(trial);
        SetUp();
        play.sound.samples = nullptr;
        // The follower is mixed first and the leader last, so a publication lands between them often.
        PlayingSound* follower = play_sound(&title.sound, 1);
        for (int32_t v = 1; v < voice_count - 1; v++) play_sound(&quiet.sound, 1);
        PlayingSound* leader = play_sound(&play.sound, 1);
        follower->follow = leader;
        leader->volume = leader->target_volume = 0;

        std::thread decoder([&play, trial] {
            std::this_thread::sleep_for(std::chrono::microseconds(200 + 37 * trial));
            __atomic_store_n(&play.sound.samples, play.data.data(), __ATOMIC_RELEASE);
        });
        std::vector<int16_t> heard;
        while (leader->position < 64.0f) {
            mix(4);
            for (int32_t i = 0; i < 4; i++) heard.push_back(left(i));
        }
        decoder.join();
        size_t first = 0;
        while (heard[first] == 0) first++;
        for (size_t i = first; i < heard.size(); i++) ASSERT_EQ(heard[i], (int16_t)(i - first + 1)) << i;
        EXPECT_EQ(follower->position, leader->position);
    }
}

// The music decoded in pieces while it plays: a voice waits, silent and where it is, while frames of
// its block are still to come, and a follower holds the voice it follows until its own frames are
// there, so what is heard is the whole sounds' output with waiting blocks between: the title music in
// step from its very first frame, between frames (a speed off the grid reads each next frame too) and
// across the loop's wrap.
class MixerPieces : public Mixer {
protected:
    static constexpr int32_t frames = 3000, block = 100, blocks = 150;
    TestSound title, play;
    std::vector<int16_t> decoded[2];

    // Publishes up to piece more frames of s (0: the whole sound at once), as a decoding job does.
    static void publish(TestSound* s, const std::vector<int16_t>& frames_of, int32_t piece) {
        int32_t count = piece == 0 ? frames : std::min(frames, s->sound.sample_count + piece);
        std::copy(frames_of.begin(), frames_of.begin() + count, s->data.begin());
        __atomic_store_n(&s->sound.sample_count, count, __ATOMIC_RELEASE);
        __atomic_store_n(&s->sound.samples, s->data.data(), __ATOMIC_RELEASE);
        if (count == frames) __atomic_store_n(&s->sound.decoding, 0, __ATOMIC_RELEASE);
    }

    // The blocks heard, waiting blocks left out, with pieces of these sizes published before each block.
    std::vector<int16_t> heard_with(int32_t title_piece, int32_t play_piece, int32_t* waits) {
        SetUp();
        make_sound(&title, frames, 1);
        make_sound(&play, frames, 1);
        decoded[0].resize(frames);
        decoded[1].assign(frames, 0);
        for (int32_t k = 0; k < frames; k++) decoded[0][k] = (int16_t)(2 * (k + 1));
        for (TestSound* s : {&title, &play}) {
            // Frames not yet decoded hold what a fresh allocation might: anything, here a loud mark.
            std::fill(s->data.begin(), s->data.end(), (int16_t)30000);
            s->sound.samples = nullptr;
            s->sound.sample_count = 0;
            s->sound.decoding = 1;
        }
        PlayingSound* follower = play_sound(&title.sound, 1);   // lower pool index: mixed first
        PlayingSound* leader = play_sound(&play.sound, 1);
        follower->follow = leader;
        leader->volume = leader->target_volume = 0;
        leader->speed = 1.25f;
        std::vector<int16_t> heard;
        *waits = 0;
        for (int32_t b = 0; b < blocks; b++) {
            publish(&title, decoded[0], title_piece);
            publish(&play, decoded[1], play_piece);
            float before = leader->position;
            mix(block);
            int32_t silent = 0;
            for (int32_t i = 0; i < block; i++) silent += left(i) == 0;
            if (silent == block) {
                EXPECT_EQ(leader->position, before) << "block " << b << ": a waiting voice stays where it is";
                (*waits)++;
                continue;
            }
            EXPECT_EQ(silent, 0) << "block " << b << " played in part";
            for (int32_t i = 0; i < block; i++) heard.push_back(left(i));
            EXPECT_EQ(follower->position, leader->position) << "block " << b;
        }
        return heard;
    }
};

TEST_F(MixerPieces, PlayAsTheWholeSoundsWithWaitsBetween) {
    struct Case {
        const char* what;
        int32_t title_piece, play_piece;   // frames published before each block; 0: whole at once
        int32_t waits;                      // 1: pieces smaller than a block's reach, so some blocks wait
    };
    const Case cases[] = {
        {"both in pieces larger than a block", 180, 180, 0},
        {"both in pieces smaller than a block", 40, 40, 1},
        {"the play music whole first", 150, 0, 0},
        {"the title music whole first", 0, 160, 0},
        {"the title music in small pieces", 70, 310, 1},
        {"the play music in small pieces", 500, 30, 1},
    };
    int32_t waits = 0;
    std::vector<int16_t> whole = heard_with(0, 0, &waits);
    ASSERT_EQ(waits, 0);
    ASSERT_EQ(whole.size(), (size_t)(blocks * block));
    ASSERT_GT((float)blocks * block * 1.25f, (float)frames) << "the loop wraps";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int16_t> heard = heard_with(c.title_piece, c.play_piece, &waits);
        ASSERT_GT(heard.size(), (size_t)(frames / 1.25f)) << "the loop wrapped";
        int64_t differing = 0;
        for (size_t i = 0; i < heard.size(); i++) differing += heard[i] != whole[i];
        EXPECT_EQ(differing, 0) << "samples differ from the whole sounds' (in order, waits left out)";
        EXPECT_EQ(waits > 0, c.waits == 1);
    }
}

// A follower whose sound failed for good (its job ended without samples) holds nothing: the voice it
// follows plays on alone.
TEST_F(Mixer, FollowerWhoseSoundFailedHoldsNothing) {
    TestSound title, play;
    make_sound(&title, 1000, 1);
    make_sound(&play, 1000, 1);
    title.sound.samples = nullptr;
    title.sound.decoding = 1;
    PlayingSound* follower = play_sound(&title.sound, 1);
    PlayingSound* leader = play_sound(&play.sound, 1);
    follower->follow = leader;
    mix(100);
    EXPECT_EQ(leader->position, 0.0f) << "held while the follower's samples may still come";
    __atomic_store_n(&title.sound.decoding, 0, __ATOMIC_RELEASE);
    mix(100);
    EXPECT_EQ(leader->position, 100.0f);
}

TEST_F(Mixer, VoiceWaitsForSamplesThatArriveLater) {
    TestSound s;
    make_sound(&s, 50, 1);
    for (int16_t& v : s.data) v = 400;
    s.sound.samples = nullptr;
    PlayingSound* voice = play_sound(&s.sound, 0);
    mix(100);
    EXPECT_EQ(voice->active, 1);
    EXPECT_EQ(voice->position, 0.0f);
    EXPECT_EQ(left(0), 0);

    __atomic_store_n(&s.sound.samples, s.data.data(), __ATOMIC_RELEASE);
    mix(100);
    EXPECT_EQ(left(0), 200);
    EXPECT_EQ(left(49), 200);
    EXPECT_EQ(left(50), 0);
    EXPECT_EQ(voice->active, 0);
}

TEST_F(Mixer, SoundWithoutFramesNeverPlays) {
    int16_t* nothing = new int16_t[0];   // any read of it is out of bounds
    Sound empty = {0, 2, nothing, 0};
    PlayingSound* one_shot = play_sound(&empty, 0);
    PlayingSound* looping = play_sound(&empty, 1);
    for (int32_t block = 0; block < 3; block++) {
        mix(64);
        for (int32_t i = 0; i < 64; i++) ASSERT_EQ(left(i) | right(i), 0);
    }
    EXPECT_EQ(one_shot->active, 0);
    EXPECT_EQ(free_voices, one_shot);
    EXPECT_EQ(free_list_length(), 1);
    EXPECT_EQ(looping->active, 1);
    EXPECT_EQ(looping->position, 0.0f);
    delete[] nothing;
}

// The mixer on its own thread while the game starts and steers voices: the free list stays a
// proper list (no voice twice, none linked to itself, no reserved or playing voice in it).
TEST_F(Mixer, FreeListSurvivesTheMixerThread) {
    TestSound music, blip;
    make_sound(&music, 4410, 2);
    make_sound(&blip, 37, 1);
    for (int16_t& v : blip.data) v = 9000;
    for (int32_t i = 0; i < 4; i++) play_sound(&music.sound, 1);
    reserved_voices = next_fresh_voice;
    float paddle_x = 0, ball_x = 50;
    voice_store(&listener, &paddle_x);

    int32_t stop = 0;
    std::thread mixer([&] {
        SoundOutput out;
        init_sound_output(&out);
        out.frames_to_mix = 16;
        while (!__atomic_load_n(&stop, __ATOMIC_ACQUIRE)) {
            memset(out.mix_buffer, 0, 16 * 2 * sizeof(int16_t));
            mix_sounds(&out);
        }
    });
    random_state = 99;
    for (int32_t i = 0; i < 20000; i++) {
        PlayingSound* voice = play_sound_varied(&blip.sound, 0.3f, &ball_x);
        if (i % 3 == 0) voice_store(&voice->target_volume, 0.0f);
        voice_store(&voice_pool[i % 4].target_volume, (float)(i % 2));
    }
    __atomic_store_n(&stop, 1, __ATOMIC_RELEASE);
    mixer.join();

    int32_t listed[voice_count] = {};
    int32_t n = 0;
    for (PlayingSound* v = free_voices; v; v = v->next_free) {
        ASSERT_LE(++n, voice_count);
        int32_t index = (int32_t)(v - voice_pool);
        EXPECT_GE(index, reserved_voices);
        EXPECT_EQ(listed[index]++, 0);
        EXPECT_EQ(v->active, 0);
    }
}

// The mixer's part while play_sound waits for a voice's lock: the voice's end in the block being
// played, then the lock let go.
void end_voice_and_unlock(PlayingSound* voice) {
    release_voice(voice);
    __atomic_store_n(&voice->lock, 0, __ATOMIC_RELEASE);
}

// A one-shot ends while play_sound takes a voice: if the end comes first, play_sound takes the voice
// from the free list; if it comes while play_sound, having found no free voice, waits for the lock of
// the voice it takes over, that voice must leave the free list as it plays again (else the list
// later links it to itself). Both orders, each arranged on purpose.
TEST_F(Mixer, VoiceTakenOverWhileItEndsLeavesTheFreeList) {
    const struct {
        const char* order;
        int32_t end_while_waiting;
        int32_t next_rotation;   // the voice the following sound takes over
    } cases[] = {
        {"the end before play_sound looks for a free voice", 0, 0},
        {"the end while play_sound waits for the lock", 1, 1},
    };
    TestSound s;
    make_sound(&s, 100, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        SetUp();
        for (int32_t i = 0; i < voice_count; i++) play_sound(&s.sound, 0);
        ASSERT_EQ(next_fresh_voice, 0);
        PlayingSound* target = &voice_pool[0];

        __atomic_store_n(&target->lock, 2, __ATOMIC_RELEASE);   // the mixer is playing the voice
        if (c.end_while_waiting) {
            voice_lock_busy = end_voice_and_unlock;
        } else {
            end_voice_and_unlock(target);
        }
        PlayingSound* started = play_sound(&s.sound, 1);
        voice_lock_busy = nullptr;

        EXPECT_EQ(started, target);
        EXPECT_EQ(target->active, 1);
        EXPECT_EQ(free_list_length(), 0);
        EXPECT_EQ(next_fresh_voice, c.next_rotation);
        EXPECT_EQ(play_sound(&s.sound, 0), &voice_pool[c.next_rotation]);
    }
}

// On the wide-lane paths the mixer reads a voice's volume once per block and writes back where
// the fade took it; a volume the game stores in the middle of a block (silencing a fading voice
// at once) stands, and is not overwritten with the fade when the block ends.
TEST_F(Mixer, VolumeStoredDuringABlockStands) {
    TestSound s;
    make_sound(&s, 44100, 1);
    for (int16_t& v : s.data) v = 1000;
    for (int32_t path : {MIX_SSE2, MIX_AVX2}) {
        if (!mix_path_available(path)) continue;
        SCOPED_TRACE(path);
        SetUp();
        mix_path = path;
        PlayingSound* voice = play_sound(&s.sound, 1);
        voice_store(&voice->fade_speed, 0.01f);   // a fade that lasts the whole test
        int32_t blocks = 0, stop = 0;
        std::thread mixer([&] {
            SoundOutput out;
            init_sound_output(&out);
            out.frames_to_mix = 44100;
            while (!__atomic_load_n(&stop, __ATOMIC_ACQUIRE)) {
                mix_sounds(&out);
                __atomic_add_fetch(&blocks, 1, __ATOMIC_ACQ_REL);
            }
        });
        auto wait_blocks = [&blocks](int32_t count) {
            int32_t until = __atomic_load_n(&blocks, __ATOMIC_ACQUIRE) + count;
            while (__atomic_load_n(&blocks, __ATOMIC_ACQUIRE) < until) std::this_thread::yield();
        };
        for (int32_t round = 0; round < 20; round++) {
            voice_store(&voice->volume, 1.0f);
            voice_store(&voice->target_volume, 0.5f);
            wait_blocks(2);
            voice_store(&voice->volume, 0.0f);
            voice_store(&voice->target_volume, 0.0f);
            wait_blocks(2);
            ASSERT_EQ(voice_load(&voice->volume), 0.0f) << "round " << round;
        }
        __atomic_store_n(&stop, 1, __ATOMIC_RELEASE);
        mixer.join();
    }
}

// The wide-lane paths and the plain one, from the same voices, block after block: the same samples
// and the same voices afterwards, to the bit, over random sounds (1 to 3 channels, one frame to
// thousands, waiting for samples, without frames), positions, speeds, looping, fades, pans, pan
// sources, followers, group gains and block sizes, loud enough that the mix clips.
TEST_F(Mixer, WideLanesGiveThePlainSamples) {
    std::mt19937 random(2026);
    auto pick = [&random](int32_t n) { return (int32_t)(random() % (uint32_t)n); };
    auto uniform = [&random](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };

    struct SoundShape {
        int32_t frames, channels;
    };
    const SoundShape shapes[] = {{1, 1}, {2, 2}, {3, 1}, {7, 2}, {64, 1}, {100, 2}, {1000, 1},
                                 {5000, 2}, {333, 3}, {50, 1}, {0, 2}};
    const int32_t shape_count = (int32_t)(sizeof shapes / sizeof shapes[0]);
    TestSound sounds[shape_count];
    for (int32_t s = 0; s < shape_count; s++) {
        make_sound(&sounds[s], shapes[s].frames, shapes[s].channels);
        for (int16_t& v : sounds[s].data) v = (int16_t)(pick(4) == 0 ? (pick(2) ? 32767 : -32768) : (int32_t)(random() & 0xffff) - 32768);
    }
    sounds[shape_count - 2].sound.samples = nullptr;   // still decoding
    // Among them speeds that fall halfway between two positions of a long sound's frames, and one
    // too small to move a position past the first few thousand frames at all.
    const float speeds[] = {1.0f, 0.5f, 1.0f / 3.0f, 2.0f, 0.0f, -0.7f, 1.0594631f, 7000.0f,
                            1.0f + 0x1p-12f, 3 * 0x1p-13f, 1e-6f, 0.9f};
    const int32_t block_sizes[] = {1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 63, 64, 65, 74, 200, 661, 1500, 4000};
    float emitters[8];
    float listener_x = 0;

    std::vector<int16_t> plain_mix;
    PlayingSound plain_pool[voice_count];
    std::vector<int32_t> wide_paths;
    for (int32_t path : {MIX_SSE2, MIX_AVX2}) {
        if (mix_path_available(path)) wide_paths.push_back(path);
    }
    for (int32_t trial = 0; trial < 300; trial++) {
        SCOPED_TRACE(trial);
        SetUp();
        listener = pick(3) ? &listener_x : nullptr;
        listener_x = uniform(-90, 90);
        for (float& x : emitters) x = uniform(-400, 400);
        for (float& gain : voice_group_gains) gain = pick(3) ? 1.0f : pick(2) ? uniform(0, 1.5f) : 0.0f;
        int32_t voices = 1 + pick(voice_count);
        for (int32_t v = 0; v < voices; v++) {
            TestSound* sound = &sounds[pick(shape_count)];
            PlayingSound* voice = play_sound(&sound->sound, pick(2));
            int32_t frames = sound->sound.sample_count;
            switch (pick(5)) {
                case 0: voice->position = 0; break;
                case 1: voice->position = uniform(0, (float)frames); break;
                case 2: voice->position = (float)frames - uniform(0, 2); break;
                case 3: voice->position = uniform(-3, 0); break;
                default: voice->position = (float)(pick(frames + 2)); break;
            }
            voice->speed = pick(3) ? speeds[pick((int32_t)(sizeof speeds / sizeof speeds[0]))] : uniform(0.1f, 3);
            voice->volume = pick(4) ? uniform(0, 4) : 0;
            voice->target_volume = pick(2) ? voice->volume : pick(3) ? uniform(-1, 4) : 0;
            const float fades[] = {3, 0, -1, 1e6f};
            voice->fade_speed = pick(2) ? fades[pick(4)] : uniform(0, 2000);
            voice->pan = uniform(-2, 2);
            if (pick(2)) voice->pan_source = &emitters[pick(8)];
            if (pick(4) == 0) voice->follow = &voice_pool[pick(voices)];
            voice->group = pick(2);
        }

        for (int32_t block = 0, blocks = 1 + pick(4); block < blocks; block++) {
            int32_t frames = block_sizes[pick((int32_t)(sizeof block_sizes / sizeof block_sizes[0]))];
            PlayingSound start_pool[voice_count];
            memcpy(start_pool, voice_pool, sizeof voice_pool);
            PlayingSound* start_free = free_voices;

            mix_path = MIX_PLAIN;
            mix(frames);
            plain_mix.assign(output.mix_buffer, output.mix_buffer + 2 * frames);
            memcpy(plain_pool, voice_pool, sizeof voice_pool);
            PlayingSound* plain_free = free_voices;
            for (int32_t path : wide_paths) {
                SCOPED_TRACE(path == MIX_SSE2 ? "sse2" : "avx2");
                memcpy(voice_pool, start_pool, sizeof voice_pool);
                free_voices = start_free;
                mix_path = path;
                mix(frames);
                for (int32_t i = 0; i < 2 * frames; i++) {
                    ASSERT_EQ(output.mix_buffer[i], plain_mix[i]) << "block " << block << " of " << frames
                                                                  << " frames, sample " << i;
                }
                for (int32_t v = 0; v < voice_count; v++) {
                    ASSERT_EQ(memcmp(&voice_pool[v], &plain_pool[v], sizeof(PlayingSound)), 0)
                        << "voice " << v << ": position " << voice_pool[v].position << " / "
                        << plain_pool[v].position << ", volume " << voice_pool[v].volume << " / "
                        << plain_pool[v].volume << ", pan " << voice_pool[v].pan << " / " << plain_pool[v].pan;
                }
                ASSERT_EQ(free_voices, plain_free);
            }
            // The game moves between blocks.
            for (float& x : emitters) x += uniform(-20, 20);
        }
    }
}

}  // namespace
