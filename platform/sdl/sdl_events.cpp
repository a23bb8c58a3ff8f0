// The Linux layer's event pump: the input record, the window's events and the captured pointer's motion.
#include "platform/sdl/sdl_layer.h"

#include "platform/layers.h"

#include <SDL.h>

static PointerMotion pointer = {};

// SDL measures the captured pointer's motion from where it last held it in the window. When the
// capture starts or the display mode changes, that place is stale, and the next motion would carry
// the jump to the new one. So the relative mode starts again: it holds the pointer at the window's
// centre as the window is now and measures from there (SDL drops the motion it still holds from
// before). No motion the player makes after this is dropped.
static void anchor_pointer(int32_t captured) {
    SDL_SetRelativeMouseMode(SDL_FALSE);
    if (captured) SDL_SetRelativeMouseMode(SDL_TRUE);
    restart_pointer_motion(&pointer);
}

void capture_sdl_pointer(int32_t captured) {
    cursor_captured = captured;
    anchor_pointer(captured);
}

int32_t window_picture_lost = 1;

void display_mode_changed() {
    anchor_pointer(cursor_captured);
    window_picture_lost = 1;
}

// The pointer is captured while the window has the focus and the game is not paused.
static int32_t window_focused = 1;

// A paused game lets the pointer go and shows it over its window, for the desktop; playing on takes
// it again.
static void follow_the_pause() {
    static int32_t pointer_shown = 0;
    if (pointer_shown != game_paused) {
        pointer_shown = game_paused;
        SDL_ShowCursor(pointer_shown ? SDL_ENABLE : SDL_DISABLE);
    }
    int32_t wanted = window_focused && !game_paused;
    if (wanted != cursor_captured) capture_sdl_pointer(wanted);
}

static void key_event(const SDL_KeyboardEvent* key, GameInput* input) {
    int32_t is_down = key->type == SDL_KEYDOWN;
    switch (key->keysym.sym) {
    case SDLK_ESCAPE:
        input_event(input, is_down ? 'E' : 'e');
        break;
    case SDLK_p:
    case SDLK_PAUSE:
        input_event(input, is_down ? 'P' : 'p');
        break;
    case SDLK_m:
        input_event(input, is_down ? 'M' : 'm');
        break;
    case SDLK_F4:
        if (key->keysym.mod & KMOD_ALT) running = 0;
        break;
    case SDLK_F11:
        if (is_down && !key->repeat) toggle_fullscreen();
        break;
    default:
        break;  // every other key is swallowed
    }
}

static void window_event(const SDL_WindowEvent* event, GameInput* input) {
    // Whatever happened to the window, its picture is sent whole once: cheaper than knowing which
    // events cost it which part.
    window_picture_lost = 1;
    switch (event->event) {
    case SDL_WINDOWEVENT_CLOSE:
        running = 0;
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        window_focused = 1;
        capture_sdl_pointer(!game_paused);
        input_event(input, 'G');
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        window_focused = 0;
        capture_sdl_pointer(0);
        input_event(input, 'F');
        break;
    default:
        break;  // the back buffer follows size changes after the pump
    }
}

void pump_sdl_events(GameInput* input) {
    follow_the_pause();
    begin_input_frame(input);
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            running = 0;
            break;
        case SDL_WINDOWEVENT:
            window_event(&event.window, input);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            key_event(&event.key, input);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT) input_event(input, event.type == SDL_MOUSEBUTTONDOWN ? 'L' : 'l');
            break;
        case SDL_MOUSEMOTION:
            pointer_motion_event(&pointer, event.motion.xrel, event.motion.yrel);
            break;
        default:
            break;
        }
    }
    take_pointer_motion(&pointer, input);
}
