// The Linux layer's event pump, fed through SDL's own event queue on its dummy video driver: the
// captured pointer's motion, focus changes and display switches.
#include "platform/layers.h"
#include "platform/sdl/sdl_layer.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <stdlib.h>

namespace {

int32_t switches = 0;

// What the layer's F11 does, as far as the pump sees it.
void switch_display() {
    switches++;
    display_mode_changed();
}

struct SdlEvents : ::testing::Test {
    SDL_Window* window = nullptr;
    GameInput input = {};
    void (*saved_toggle)() = nullptr;

    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("events", 0, 0, 320, 180, 0);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        saved_toggle = toggle_fullscreen;
        toggle_fullscreen = switch_display;
        switches = 0;
        running = 1;
        pump_sdl_events(&input);  // whatever SDL queued for the new window
    }

    void TearDown() override {
        toggle_fullscreen = saved_toggle;
        running = 1;
        cursor_captured = 1;
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }

    void push_motion(int32_t right, int32_t down) {
        SDL_Event event = {};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = SDL_GetWindowID(window);
        event.motion.xrel = right;
        event.motion.yrel = down;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    void push_window_event(uint8_t what) {
        SDL_Event event = {};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = SDL_GetWindowID(window);
        event.window.event = what;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    void push_key(SDL_Keycode key, uint32_t type) {
        SDL_Event event = {};
        event.type = type;
        event.key.windowID = SDL_GetWindowID(window);
        event.key.keysym.sym = key;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
};

// The frame's motion, as the game gets it: right and up.
struct Motion {
    int32_t dx;
    int32_t dy;
};

bool operator==(Motion a, Motion b) { return a.dx == b.dx && a.dy == b.dy; }
std::ostream& operator<<(std::ostream& out, Motion m) { return out << "(" << m.dx << ", " << m.dy << ")"; }

}  // namespace

// The first motion of all, and the first after the window gains the focus, count whole: a single
// event of 300 pixels was once dropped entirely, and one of ten 20-pixel steps.
TEST_F(SdlEvents, EveryMotionCountsFromTheStartAndAfterTheFocusReturns) {
    capture_sdl_pointer(1);
    push_motion(300, 0);
    pump_sdl_events(&input);
    EXPECT_EQ((Motion{input.mouse_dx, input.mouse_dy}), (Motion{300, 0}));

    for (int32_t i = 0; i < 10; i++) push_motion(20, 0);
    push_motion(0, 7);
    pump_sdl_events(&input);
    EXPECT_EQ((Motion{input.mouse_dx, input.mouse_dy}), (Motion{200, -7}));

    // Focus lost and found again: the input starts from nothing, the motion after it counts.
    push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    pump_sdl_events(&input);
    EXPECT_EQ(cursor_captured, 0);
    push_window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
    pump_sdl_events(&input);
    EXPECT_EQ(cursor_captured, 1);
    push_motion(-40, 5);
    pump_sdl_events(&input);
    EXPECT_EQ((Motion{input.mouse_dx, input.mouse_dy}), (Motion{-40, -5}));
}

// F11 switches the display; the motion after it counts whole, in both directions. (SDL itself drops
// the motion it still holds in its queue whenever the pointer is held anew.)
TEST_F(SdlEvents, TheMotionAfterADisplaySwitchCountsWhole) {
    capture_sdl_pointer(1);
    const Motion moves[] = {{0, 100}, {-200, 0}, {7, -3}};
    for (Motion move : moves) {
        push_key(SDLK_F11, SDL_KEYDOWN);
        push_key(SDLK_F11, SDL_KEYUP);
        pump_sdl_events(&input);
        push_motion(move.dx, move.dy);
        pump_sdl_events(&input);
        EXPECT_EQ((Motion{input.mouse_dx, input.mouse_dy}), (Motion{move.dx, -move.dy}));
    }
    EXPECT_EQ(switches, 3);
}

// The window may have lost the picture it was sent after any of its events and after a display
// switch: the next frame goes to it whole. Motion, keys and a quiet frame leave it alone.
TEST_F(SdlEvents, WindowEventsAndDisplaySwitchesSendTheNextPictureWhole) {
    const struct {
        const char* what;
        void (SdlEvents::*push)(uint8_t);
        uint8_t event;
        int32_t lost;
    } cases[] = {
        {"uncovered", &SdlEvents::push_window_event, SDL_WINDOWEVENT_EXPOSED, 1},
        {"resized", &SdlEvents::push_window_event, SDL_WINDOWEVENT_SIZE_CHANGED, 1},
        {"moved", &SdlEvents::push_window_event, SDL_WINDOWEVENT_MOVED, 1},
        {"restored", &SdlEvents::push_window_event, SDL_WINDOWEVENT_RESTORED, 1},
        {"a quiet frame", nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        window_picture_lost = 0;
        if (c.push) (this->*c.push)(c.event);
        push_motion(3, 4);
        pump_sdl_events(&input);
        EXPECT_EQ(window_picture_lost, c.lost);
    }
    window_picture_lost = 0;
    push_key(SDLK_F11, SDL_KEYDOWN);
    pump_sdl_events(&input);
    EXPECT_EQ(window_picture_lost, 1) << "a display switch";
}
