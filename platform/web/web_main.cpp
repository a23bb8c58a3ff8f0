// The game in a browser page: start-up, the frame from requestAnimationFrame, the input from the
// page's events, the jobs run between frames, with Emscripten.
#include "platform/web/web_layer.h"

#include "platform/game_files.h"
#include "platform/layers.h"
#include "platform/system.h"
#include "render/render.h"

#include <emscripten.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

static GameInput input = {};
static PointerMotion pointer = {};
static FrameClock clock_state = {};
static int32_t frames_drawn = 0;

// A press and its release between two frames would cancel out in the input record (a quick click, a
// tap, a key struck fast, the Escape of a lost lock): the release, as its event letter, waits for the
// frame after the one that saw the press.
static char releases_next_frame[8] = {};
static int32_t held_releases = 0;

// The page's jobs: a queue without workers, served between frames.
static WorkQueue page_jobs = {};

// A recorded session's file, in Emscripten's memory: the page copies it out.
static const char page_recording_path[] = "/session.txt";

// ---------------------------------------------------------------------------
// Start-up

// The page's own folders in Emscripten's file system: the pack as the page fetched it, the save in a
// folder kept in IndexedDB, config.txt written from the page's address and local storage.
static void set_page_game_files() {
    memset(&game_files, 0, sizeof game_files);
    strcpy(game_files.pack, "/pack/assets.pak");
    strcpy(game_files.config, "/config.txt");
    if (page_save_available()) strcpy(game_files.save, "/save/save.klv");
}

// A page starts in the window: the configuration's "windowed" has nothing to switch back from, so
// the first call of the game (which reads config.txt) still has the default toggle, which does nothing.
static void toggle_page_fullscreen() {
    page_toggle_fullscreen();
}

// ---------------------------------------------------------------------------
// The back buffer

// The buffer always has the canvas's size in device pixels; a canvas with no area gets no memory.
static void match_back_buffer_to_canvas() {
    int32_t width = 0, height = 0;
    page_canvas_size(&width, &height);
    if (width == back_buffer.width && height == back_buffer.height) return;
    free(back_buffer.pixels);
    back_buffer.pixels = nullptr;
    back_buffer.width = 0;
    back_buffer.height = 0;
    if (width <= 0 || height <= 0) return;
    back_buffer.pixels = (uint32_t*)calloc((size_t)width * (size_t)height, sizeof(uint32_t));
    if (!back_buffer.pixels) fatal_error("not enough memory for the screen image");
    back_buffer.width = width;
    back_buffer.height = height;
}

// ---------------------------------------------------------------------------
// Input from the page's events

// The button a release letter lets go of; null for any other letter.
static const Button* released_button(char letter) {
    switch (letter) {
    case 'l': return &input.mouse_left;
    case 'e': return &input.escape;
    case 'p': return &input.pause;
    case 'm': return &input.mute;
    default: return nullptr;
    }
}

// A press or a release, as its event letter; a release of a button pressed in this very frame waits.
static void page_input_event(char letter) {
    const Button* button = released_button(letter);
    if (button && button->is_down && button->changed) {
        if (held_releases < (int32_t)sizeof releases_next_frame) releases_next_frame[held_releases++] = letter;
        return;
    }
    input_event(&input, letter);
}

extern "C" {

EMSCRIPTEN_KEEPALIVE void web_pointer_motion(int32_t right, int32_t down) {
    pointer_motion_event(&pointer, right, down);
}

EMSCRIPTEN_KEEPALIVE void web_left_button(int32_t is_down) {
    page_input_event(is_down ? 'L' : 'l');
}

// The browser keeps Escape to itself under the pointer lock and ends the lock with it: the lost lock
// is the player's Escape (back to the title), and the next click takes the lock again.
EMSCRIPTEN_KEEPALIVE void web_pointer_lock(int32_t locked) {
    cursor_captured = locked;
    restart_pointer_motion(&pointer);
    if (locked || frames_drawn == 0 || game_paused) return;
    page_input_event('E');
    page_input_event('e');
}

EMSCRIPTEN_KEEPALIVE void web_key(int32_t letter) {
    page_input_event((char)letter);
}

EMSCRIPTEN_KEEPALIVE int32_t web_game_paused() {
    return game_paused;
}

EMSCRIPTEN_KEEPALIVE void web_focus_changed(int32_t hidden) {
    input_event(&input, hidden ? 'F' : 'G');
    restart_pointer_motion(&pointer);
    held_releases = 0;
}

EMSCRIPTEN_KEEPALIVE void web_mark_recording() {
    mark_session_record();
}
}

// After a frame: the buttons unchanged, and the releases held back for this frame.
static void begin_next_input() {
    begin_input_frame(&input);
    for (int32_t i = 0; i < held_releases; i++) input_event(&input, releases_next_frame[i]);
    held_releases = 0;
}

// ---------------------------------------------------------------------------
// The frame

static uint64_t read_counter() {
    return (uint64_t)(page_now_ms() * 1000.0);
}

// The shortest frame so far, taken as the display's refresh period (requestAnimationFrame paces the
// frames to it; a longer frame missed a refresh): never more than a 60 Hz frame.
static float refresh_seconds = 1.0f / 60.0f;

// The save as the file system holds it: a save written anew (a fresh file renamed over the old one)
// is another file; 0 while there is none.
static ino_t save_file_identity() {
    struct stat file;
    return game_files.save[0] && stat(game_files.save, &file) == 0 ? file.st_ino : 0;
}

// The jobs pushed so far run between frames, after the presentation, as many as fit in the frame's
// budget from frame_start (at least one, whatever the budget). A test run, whose frames must not
// depend on the machine's speed, runs one per frame, and all of them after its first frame, as the
// headless runner waits for them. A job that wrote the save gives IndexedDB the folder back.
static void run_page_jobs(double frame_start, int32_t test_run, int32_t all) {
    ino_t save_before = save_file_identity();
    float budget = test_run ? 0.0f : frame_budget_seconds(refresh_seconds);
    int32_t ran = 0;
    float longest = 0.0f;
    while (all || another_job_fits(ran, (float)((page_now_ms() - frame_start) / 1000.0), longest, budget)) {
        double start = page_now_ms();
        if (!run_next_job(&page_jobs)) break;
        float taken = (float)((page_now_ms() - start) / 1000.0);
        if (taken > longest) longest = taken;
        ran++;
    }
    if (ran && game_files.save[0] && save_file_identity() != save_before) page_flush_save();
}

static void page_frame() {
    // A test run waits at its last frame until the page asks for more.
    float test_dt = page_test_dt();
    if (test_dt > 0.0f && page_test_frames() > 0 && frames_drawn >= page_test_frames()) return;
    double start = page_now_ms();
    match_back_buffer_to_canvas();
    take_pointer_motion(&pointer, &input);
    // A recorded session starts with the first frame's back buffer, as a window's does.
    if (frames_drawn == 0) begin_session_record(clock_state.dt);
    record_session_frame(&input, clock_state.dt);
    int32_t was_paused = game_paused;
    game_update_and_render(&input, clock_state.dt);
    if (game_paused && !was_paused) page_release_pointer();
    frames_drawn++;
    if (frames_drawn == 1) toggle_fullscreen = toggle_page_fullscreen;
    // A page has nothing to quit to: Escape on the title leaves the game where it is.
    running = 1;
    double game_end = page_now_ms();
    if (back_buffer.pixels) page_present(back_buffer.pixels, back_buffer.width, back_buffer.height);
    double presented = page_now_ms();
    run_web_sound_output();
    run_page_jobs(start, test_dt > 0.0f, test_dt > 0.0f && frames_drawn == 1);
    page_frame_times(game_end - start, presented - game_end, page_now_ms() - presented);
    begin_next_input();
    if (test_dt > 0.0f) {
        add_frame_time(test_dt);
        if (frames_drawn == page_test_frames()) page_test_finished(frames_drawn);
        return;
    }
    // requestAnimationFrame paces the frames to the display: there is no sleep to lock them to it.
    lock_fps = 0;
    finish_frame(&clock_state, read_counter);
    if (clock_state.dt > 0.0f && clock_state.dt < refresh_seconds) refresh_seconds = clock_state.dt;
}

int main() {
    set_page_game_files();
    init_sound_output(&sound_output);
    open_web_sound_device();
    job_queue = &page_jobs;
    // A recording that cannot be made leaves the session unrecorded; the game plays on.
    if (page_record_requested()) {
        if (start_session_record(page_recording_path)) {
            page_recording_started(page_recording_path);
        } else {
            fprintf(stderr, "klonvara: cannot create the recording %s\n", page_recording_path);
        }
    }

    // The page's refresh is not known before its frames come: one 60 Hz period for the first dt, the
    // rest measured.
    start_frame_clock(&clock_state, read_counter(), 1e6f, frame_seconds_for_refresh(0));
    float test_dt = page_test_dt();
    if (test_dt > 0.0f) {
        clock_state.dt = test_dt;
        random_state = page_test_seed();
    }
    emscripten_set_main_loop(page_frame, 0, 0);
    return 0;
}
