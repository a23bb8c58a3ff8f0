// What the browser's tests add to the page's layer: a mode started between two frames, as the
// headless runner's --start starts it after the first, and a look at where the game is.
#include "game/game.h"

#include <emscripten.h>

extern "C" {

EMSCRIPTEN_KEEPALIVE void test_choose_mode(int32_t mode) {
    if (mode >= 0 && mode < mode_count) choose_mode((GameMode)mode);
}

// 1 on the title screen, else 0.
EMSCRIPTEN_KEEPALIVE int32_t test_on_title() {
    return game.on_title;
}

// The mode being played (or last played).
EMSCRIPTEN_KEEPALIVE int32_t test_mode() {
    return (int32_t)game.mode;
}

// The paddle's target x in world units: where the pointer steers it.
EMSCRIPTEN_KEEPALIVE float test_paddle_target_x() {
    return game.paddle.target_x;
}

// 1 while mode cannot be chosen.
EMSCRIPTEN_KEEPALIVE int32_t test_mode_locked(int32_t mode) {
    return mode >= 0 && mode < mode_count ? game.save_record.modes[mode].locked != 0 : 1;
}

// The sensitivity the configuration set.
EMSCRIPTEN_KEEPALIVE float test_mouse_sensitivity() {
    return mouse_sensitivity;
}

// Opens mode and writes the save as a level clear that unlocks it does.
EMSCRIPTEN_KEEPALIVE void test_unlock_mode(int32_t mode) {
    if (mode < 0 || mode >= mode_count) return;
    game.save_record.modes[mode].locked = 0;
    write_save_record();
}
}
