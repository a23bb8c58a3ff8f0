// The game on Linux: start-up, the window and its display modes, the event pump and the frame loop, with SDL2.
#include "platform/sdl/sdl_layer.h"

#include "audio/audio.h"
#include "platform/command_line.h"
#include "platform/game_files.h"
#include "platform/layers.h"
#include "render/render.h"

#include <SDL.h>

#include <stdio.h>
#include <string.h>
#include <pwd.h>
#include <sys/mman.h>
#include <unistd.h>

static SDL_Window* window = nullptr;
static GameInput input = {};

// ---------------------------------------------------------------------------
// Start-up

[[noreturn]] static void sdl_fatal_error(const char* what) {
    char message[512];
    SDL_snprintf(message, sizeof message, "%s: %s", what, SDL_GetError());
    fatal_error(message);
}

// Without a display SDL falls back to drivers that show nothing; a game nobody sees would run on
// for ever. They serve only when asked for by name.
static int32_t shows_a_window() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return 0;
    if (SDL_strcmp(driver, "offscreen") != 0 && SDL_strcmp(driver, "dummy") != 0) return 1;
    return SDL_getenv("SDL_VIDEODRIVER") != nullptr;
}

// Beside the program when its pack is there, whatever folder it was started from; otherwise the
// install's pack, found from the program's folder, and the user's own folders.
static void find_game_files() {
    char* base = SDL_GetBasePath();  // null: the working folder, then
    GameFileFacts facts = {};
    facts.program_folder = base;
    facts.installed_data = KLONVARA_INSTALLED_DATA;
    facts.data_home = SDL_getenv("XDG_DATA_HOME");
    facts.config_home = SDL_getenv("XDG_CONFIG_HOME");
    facts.home = SDL_getenv("HOME");
    const struct passwd* user = facts.home ? nullptr : getpwuid(getuid());
    if (user) facts.home = user->pw_dir;
    locate_game_files(&facts, &game_files);
    SDL_free(base);
}

// The paddle follows the desktop's pointer, with its speed and acceleration, as on Windows. SDL's
// relative mode on X11 reads raw device motion, which skips both, so there the captured pointer is
// warped back to the centre and its motion read from where it went. Where the pointer cannot be
// warped (Wayland) relative motion stays, scaled as the system scales the pointer where SDL knows how.
static void follow_the_desktop_pointer() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && SDL_strcmp(driver, "x11") == 0) SDL_SetHint(SDL_HINT_MOUSE_RELATIVE_MODE_WARP, "1");
    SDL_SetHint(SDL_HINT_MOUSE_RELATIVE_SYSTEM_SCALE, "1");
}

// The game draws every pixel itself, so presenting is one copy of the picture. On X11 the window's own
// shared-memory image takes it at once; SDL's default path through a renderer texture adds an upload
// and a draw that took 12-30 ms a frame on a display without a graphics card, against about 2-4 ms.
// Other drivers (Wayland) have no image of their own and keep the texture. The environment variable
// SDL_FRAMEBUFFER_ACCELERATION still overrides this, for measuring the two with the frame trace.
static void present_through_the_window_image() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && SDL_strcmp(driver, "x11") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

// Borderless over the whole display, or back to the window's earlier size and position.
static void toggle_sdl_fullscreen() {
    int32_t full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    display_mode_changed();
}

// No frame of a window manager is this large, so a display with this much room around the game's
// window needs no frame measured; on a smaller one the frame is waited for this long at most.
constexpr int32_t largest_window_frame = 200;
constexpr int32_t frame_wait_ms = 250;

// The frame the window manager put around the window, in pixels on each side. It is reported a
// little after the window shows; none reported in time (no window manager, or one that does not
// say) counts as no frame.
struct WindowFrame {
    int top, left, bottom, right;
};

static WindowFrame measure_window_frame() {
    WindowFrame frame = {};
    for (int32_t waited = 0; waited < frame_wait_ms; waited += 5) {
        SDL_PumpEvents();
        if (SDL_GetWindowBordersSize(window, &frame.top, &frame.left, &frame.bottom, &frame.right) == 0 &&
            frame.top + frame.left + frame.bottom + frame.right > 0)
            return frame;
        SDL_Delay(5);
    }
    return WindowFrame{};
}

// The decorated window fits the usable part of its display (without panels), frame and all: the
// game's 1280 x 720 where there is room, else smaller and still 16:9, centred in the usable area.
static void fit_window_to_display() {
    SDL_Rect usable;
    int display = SDL_GetWindowDisplayIndex(window);
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0) return;
    if (usable.w >= windowed_client_width + largest_window_frame &&
        usable.h >= windowed_client_height + largest_window_frame)
        return;
    WindowFrame frame = measure_window_frame();
    int32_t frame_width = frame.left + frame.right;
    int32_t frame_height = frame.top + frame.bottom;
    WindowSize size = fit_windowed_client(usable.w, usable.h, frame_width, frame_height);
    if (size.width == windowed_client_width && size.height == windowed_client_height) return;
    SDL_SetWindowSize(window, size.width, size.height);
    SDL_SetWindowPosition(window, usable.x + frame.left + (usable.w - frame_width - size.width) / 2,
                          usable.y + frame.top + (usable.h - frame_height - size.height) / 2);
}

static int32_t display_refresh_hz() {
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(window);
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
    return mode.refresh_rate;
}

// ---------------------------------------------------------------------------
// The back buffer

// Pixels come from the page allocator, zero-filled; an empty area gets no memory.
static void rebuild_back_buffer(int32_t width, int32_t height) {
    if (back_buffer.pixels) munmap(back_buffer.pixels, (size_t)back_buffer.width * (size_t)back_buffer.height * 4);
    back_buffer.pixels = nullptr;
    back_buffer.width = 0;
    back_buffer.height = 0;
    if (width <= 0 || height <= 0) return;
    size_t bytes = (size_t)width * (size_t)height * 4;
    void* pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pixels == MAP_FAILED) fatal_error("out of memory for the screen image");
    back_buffer.pixels = (uint32_t*)pixels;
    back_buffer.width = width;
    back_buffer.height = height;
}

// The buffer always has the size of the picture the window shows, in pixels; a minimised window
// has no area.
static void match_back_buffer_to_window() {
    int32_t width = 0, height = 0;
    if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED)) {
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (surface) {
            width = surface->w;
            height = surface->h;
        }
    }
    if (width != back_buffer.width || height != back_buffer.height) rebuild_back_buffer(width, height);
}

static int32_t is_xrgb_format(Uint32 format) {
    return format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
}

// The window's image the bands copy their rows into this frame; null: none, the frame is copied whole.
static SDL_Surface* band_surface = nullptr;

// The columns of each line of the window's image that this frame's copy changed.
static ChangedSpan changed_lines[max_tracked_lines];

static void copy_drawn_rows(int32_t y0, int32_t y1) {
    copy_changed_rows_top_down(&back_buffer, band_surface->pixels, band_surface->pitch, y0, y1, changed_lines);
}

// 1 when the window's image takes the buffer's pixels as they are: its size, 0x00RRGGBB, no lock,
// and few enough lines to keep their changes.
static int32_t image_takes_buffer(const SDL_Surface* surface) {
    return surface && surface->w == back_buffer.width && surface->h == back_buffer.height && !SDL_MUSTLOCK(surface) &&
           is_xrgb_format(surface->format->format) && surface->h <= max_tracked_lines;
}

// The game's frame. When the window's image takes the buffer's pixels as they are, each band goes
// into it the moment it is drawn, while it is still in the cache, so presenting needs no second pass
// over the picture.
static void update_and_render_into_window(GameInput* frame_input, float dt) {
    SDL_Surface* surface = back_buffer.width > 0 ? SDL_GetWindowSurface(window) : nullptr;
    int32_t fits = image_takes_buffer(surface);
    band_surface = fits ? surface : nullptr;
    if (fits) memset(changed_lines, 0, (size_t)surface->h * sizeof changed_lines[0]);
    hand_drawn_rows_to(fits ? copy_drawn_rows : nullptr);
    game_update_and_render(frame_input, dt);
}

// The image the window was last sent whole, and the frames sent since (for the refresh slices).
static SDL_Surface* shown_surface = nullptr;
static void* shown_pixels = nullptr;
static uint32_t frames_shown = 0;

static void send_whole_picture(SDL_Surface* surface) {
    int failed = SDL_UpdateWindowSurface(window) != 0;
    shown_surface = failed ? nullptr : surface;
    shown_pixels = failed ? nullptr : surface->pixels;
    window_picture_lost = 0;
}

// The parts of the picture that changed go to the window, which holds the frame before, unless the
// window may have lost that (or holds another image): then the whole picture does.
static constexpr int32_t changed_rect_capacity = 64;
static ImageRect changed_areas[changed_rect_capacity];
static SDL_Rect update_rects[changed_rect_capacity];

static void send_changed_picture(SDL_Surface* surface) {
    if (window_picture_lost || surface != shown_surface || surface->pixels != shown_pixels) {
        send_whole_picture(surface);
        return;
    }
    int32_t count = changed_rects(changed_lines, surface->w, surface->h, frames_shown++, changed_areas,
                                  changed_rect_capacity);
    for (int32_t i = 0; i < count; i++) {
        const ImageRect& r = changed_areas[i];
        update_rects[i] = SDL_Rect{r.x, r.y, r.width, r.height};
    }
    if (count > 0 && SDL_UpdateWindowSurfaceRects(window, update_rects, count) != 0) shown_surface = nullptr;
}

// The picture into the window, unless the bands copied it there already; nothing when the window has
// no area or has just changed size (the next pump rebuilds the buffer to match).
static void present_back_buffer() {
    if (back_buffer.width == 0 || back_buffer.height == 0) return;
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface || surface->w != back_buffer.width || surface->h != back_buffer.height) return;
    if (image_takes_buffer(surface)) {
        if (surface != band_surface || !drawn_rows_taken()) {
            // Rows the bands did copy this frame have their changes in the spans already.
            if (surface != band_surface) memset(changed_lines, 0, (size_t)surface->h * sizeof changed_lines[0]);
            copy_changed_rows_top_down(&back_buffer, surface->pixels, surface->pitch, 0, back_buffer.height,
                                       changed_lines);
        }
        send_changed_picture(surface);
        return;
    }
    // An image of another kind is converted line by line and sent whole.
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    if (is_xrgb_format(surface->format->format)) {
        copy_back_buffer_top_down(&back_buffer, surface->pixels, surface->pitch);
    } else {
        for (int32_t line = 0; line < back_buffer.height; line++) {
            SDL_ConvertPixels(back_buffer.width, 1, SDL_PIXELFORMAT_RGB888, back_buffer_screen_row(&back_buffer, line),
                              back_buffer.width * 4, surface->format->format,
                              (Uint8*)surface->pixels + (size_t)line * (size_t)surface->pitch, surface->pitch);
        }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    send_whole_picture(surface);
    // A locked image may move when locked again: it is sent whole every frame.
    if (SDL_MUSTLOCK(surface)) shown_surface = nullptr;
}

// ---------------------------------------------------------------------------
// The event pump

// The events, then the back buffer to the window's size.
static void gather_input() {
    pump_sdl_events(&input);
    match_back_buffer_to_window();
}

// ---------------------------------------------------------------------------
// Entry and frame loop

static uint64_t read_counter() {
    return SDL_GetPerformanceCounter();
}

int main(int argc, char** argv) {
    ProgramRequest request = read_program_arguments(argc, argv);
    if (!request.play) {
        fputs(request.text, request.to_error ? stderr : stdout);
        return request.exit_status;
    }
    // A full-screen game that loses focus stays on its display, as it does on Windows.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) sdl_fatal_error("cannot open a window");
    if (!shows_a_window()) fatal_error("no display to open a window on (is DISPLAY or WAYLAND_DISPLAY set?)");
    find_game_files();
    follow_the_desktop_pointer();
    present_through_the_window_image();

    window = SDL_CreateWindow("Klonvara", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, windowed_client_width,
                              windowed_client_height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) sdl_fatal_error("cannot open a window");
    fit_window_to_display();
    if (!SDL_GetWindowSurface(window)) sdl_fatal_error("cannot draw into the window");
    SDL_ShowCursor(SDL_DISABLE);
    match_back_buffer_to_window();

    toggle_fullscreen = toggle_sdl_fullscreen;
    toggle_fullscreen();

    float target_frame_seconds = frame_seconds_for_refresh(display_refresh_hz());
    float timer_frequency = (float)SDL_GetPerformanceFrequency();
    capture_sdl_pointer(1);

    if (request.record_path && !start_session_record(request.record_path)) {
        char message[600];
        SDL_snprintf(message, sizeof message, "cannot create the recording %.500s", request.record_path);
        fatal_error(message);
    }
    open_sound_device();
    start_work_queues(fill_sound_output);
    // A large frame is drawn in bands on the job workers.
    if (job_queue) use_draw_bands(lend_job_workers, job_queue->workers, 0);

    FrameLoopSteps steps = {gather_input, update_and_render_into_window, present_back_buffer, read_counter};
    run_frame_loop(&input, &steps, timer_frequency, target_frame_seconds);
    return 0;
}
