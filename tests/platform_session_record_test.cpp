// Recording a session through the window layers' frame loop: the header with the seed, the sizes, the
// settings and the save, then every frame's motion, events, measured dt and the resizes, in order.
#include "platform/game_files.h"
#include "platform/layers.h"
#include "platform/system.h"
#include "support/file_bytes.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// Five frames of a 1 MHz counter that only the steps move; each gathers its own events, and the third
// finds a new back buffer, as a resize leaves it.
struct Session {
    static uint64_t now;
    static int32_t frame;
    static GameInput* input;
    static std::vector<uint32_t> first_pixels, second_pixels;
    static std::string path;
    static std::string header_during_frame_3;
    static std::string header_after_mark;
    static uint32_t picture_at_mark;

    static uint64_t read() { return now; }
    static void gather() {
        now += 1000 * (uint64_t)(frame + 1);
        begin_input_frame(input);
        static const char* const events[] = {"L", "lP", "", "FG", "Ee"};
        for (const char* e = events[frame]; *e; e++) input_event(input, *e);
        input->mouse_dx = 3 - frame;
        input->mouse_dy = frame % 2 ? -2 : 0;
        if (frame == 2) back_buffer = BackBuffer{8, 4, second_pixels.data()};
    }
    // What the game's first call does with config.txt, and a picture of the frame.
    static void game(GameInput*, float) {
        if (frame == 0) {
            mouse_sensitivity = 2.5f;
            pause_on_focus_loss = 1;
        }
        frame++;
        if (frame == 3) {
            std::vector<uint8_t> bytes = read_file_bytes(path);
            std::string text(bytes.begin(), bytes.end());
            header_during_frame_3 = text.substr(0, text.find('\n'));
        }
        for (int32_t i = 0; i < back_buffer.width * back_buffer.height; i++) back_buffer.pixels[i] = (uint32_t)(frame * 1000 + i);
        // A copy taken between frames 4 and 5 (the browser's save) ends on frame 4's picture.
        if (frame == 4) {
            mark_session_record();
            std::vector<uint8_t> bytes = read_file_bytes(path);
            std::string text(bytes.begin(), bytes.end());
            header_after_mark = text.substr(0, text.find('\n'));
            picture_at_mark = picture_fingerprint(&back_buffer);
        }
        if (frame == 5) running = 0;
        now += 2000;
    }
    static void present() { now += 500; }
};
uint64_t Session::now = 0x123456789ull;
int32_t Session::frame = 0;
GameInput* Session::input = nullptr;
std::vector<uint32_t> Session::first_pixels(16 * 9), Session::second_pixels(8 * 4);
std::string Session::path;
std::string Session::header_during_frame_3;
std::string Session::header_after_mark;
uint32_t Session::picture_at_mark = 0;

}  // namespace

TEST(SessionRecord, EveryFrameAndTheHeaderOfTheSession) {
    ScratchFolder folder("session");
    ASSERT_FALSE(folder.path.empty());
    GameFiles saved_files = game_files;
    ASSERT_TRUE(set_portable_game_files(&game_files, folder.path.c_str()));
    ASSERT_EQ(make_folder(folder.at("data").c_str()), 1);
    const uint8_t save[] = {1, 0, 0, 0, 0xAB, 0xCD};
    ASSERT_TRUE(write_file_bytes(folder.at("data/save.klv"), save, sizeof save));
    BackBuffer saved_buffer = back_buffer;
    int32_t saved_lock = lock_fps;
    lock_fps = 0;
    back_buffer = BackBuffer{16, 9, Session::first_pixels.data()};

    std::string path = folder.at("session.txt");
    Session::path = path;
    ASSERT_EQ(start_session_record(path.c_str()), 1);
    GameInput input = {};
    Session::input = &input;
    FrameLoopSteps steps = {Session::gather, Session::game, Session::present, Session::read};
    running = 1;
    run_frame_loop(&input, &steps, 1000000.0f, 1.0f / 144.0f);

    RecordingHeader expected = {};
    expected.present = 1;
    expected.version = 2;
    expected.seed = 0x23456789u;
    expected.width = 16;
    expected.height = 9;
    expected.dt = 1.0f / 144.0f;
    expected.start_mode = -1;
    expected.frames = 5;
    expected.picture = picture_fingerprint(&back_buffer);
    expected.mouse_sensitivity = 2.5f;
    expected.pause_on_focus_loss = 1;
    expected.save_size = (int32_t)sizeof save;
    memcpy(expected.save, save, sizeof save);
    char header[session_header_width + 2];
    format_recording_header(&expected, header, sizeof header);
    EXPECT_EQ(strlen(header), session_header_width + 1);
    char want[session_header_width + 2];
    int length = snprintf(want, sizeof want,
                          "# klonvara-input version=2 seed=591751049 size=16x9 dt=%.9g start=title frames=5 "
                          "picture=%08x sensitivity=2.5 focus_pause=1 save=01000000abcd",
                          (double)(1.0f / 144.0f), (unsigned)expected.picture);
    std::string header_line = std::string(want, (size_t)length) + std::string(session_header_width - (size_t)length, ' ') + "\n";
    EXPECT_EQ(std::string(header), header_line);

    // Each frame's dt is the one the game was handed: the first the refresh period, then the frame
    // before it as measured, from the end of one frame to the end of the next (3.5 ms, 4.5 ms, ...).
    auto decimal = [](float seconds) {
        char text[32];
        snprintf(text, sizeof text, "%.9g", (double)seconds);
        return std::string(text);
    };
    auto measured = [&decimal](int32_t microseconds) { return decimal((float)microseconds / 1000000.0f); };
    std::string lines = header_line +
                        "1 3 0 L " + decimal(1.0f / 144.0f) + "\n" +
                        "2 2 -2 lP " + measured(3500) + "\n" +
                        "3 1 0 - " + measured(4500) + " 8x4\n" +
                        "4 0 -2 FG " + measured(5500) + "\n" +
                        "5 -1 0 Ee " + measured(6500) + "\n";
    std::vector<uint8_t> bytes = read_file_bytes(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), lines);

    // While the session runs its header already holds the frames so far (a game that never ends its
    // session still leaves a recording that replays), without a last picture.
    EXPECT_NE(Session::header_during_frame_3.find(" frames=3 picture=00000000 sensitivity=2.5 "), std::string::npos)
        << Session::header_during_frame_3;
    EXPECT_EQ(Session::header_during_frame_3.size(), session_header_width);
    // A mark between frames writes the picture the frames so far end on, and the session goes on.
    char marked[64];
    snprintf(marked, sizeof marked, " frames=4 picture=%08x sensitivity=2.5 ", (unsigned)Session::picture_at_mark);
    EXPECT_NE(Session::picture_at_mark, expected.picture);
    EXPECT_NE(Session::header_after_mark.find(marked), std::string::npos) << Session::header_after_mark;

    running = 1;
    lock_fps = saved_lock;
    mouse_sensitivity = 1.0f;
    pause_on_focus_loss = 0;
    back_buffer = saved_buffer;
    game_files = saved_files;
}
