// The game on Windows: start-up, the window procedure and its display modes, the event pump and the frame loop, with Win32.
#include "platform/win32/win32_layer.h"

#include "audio/audio.h"
#include "platform/command_line.h"
#include "platform/game_files.h"
#include "platform/layers.h"
#include "platform/win32/resources.h"
#include "render/render.h"

#include <mmsystem.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Key message bits of lParam.
constexpr LPARAM key_alt_held = (LPARAM)1 << 29;
constexpr LPARAM key_was_down = (LPARAM)1 << 30;
constexpr LPARAM key_released = (LPARAM)1 << 31;

static HWND window = nullptr;
static HDC device_context = nullptr;   // the window's, for the whole run
static HCURSOR game_cursor = nullptr;     // empty: no pointer over the game
static HCURSOR desktop_cursor = nullptr;  // the system's arrow, over a paused game
static int32_t window_active = 1;
static GameInput input = {};
static CursorReference cursor_reference = {};
static POINT cursor_centre = {};
static BITMAPINFO bitmap_info = {};
static WINDOWPLACEMENT saved_placement = {};

// ---------------------------------------------------------------------------
// The pointer

// The pointer is warped to the client area's centre, wherever the window sits on the desktop, so
// that a click always lands inside the game. Motion is read in the same client coordinates.
static void warp_cursor_to_centre(HWND target) {
    if (back_buffer.width == 0 || back_buffer.height == 0) return;  // minimised: no centre to hold
    POINT screen = cursor_centre;
    ClientToScreen(target, &screen);
    SetCursorPos(screen.x, screen.y);
}

// A paused game lets the pointer go, shown, for the desktop; playing on takes it back at the centre.
static void follow_the_pause() {
    int32_t wanted = window_active && !game_paused;
    if (wanted == cursor_captured) return;
    cursor_captured = wanted;
    if (wanted) {
        warp_cursor_to_centre(window);
        reset_cursor_reference(&cursor_reference, cursor_centre.x, cursor_centre.y, back_buffer.height);
    }
}

static void read_cursor() {
    POINT cursor = {};
    GetCursorPos(&cursor);
    ScreenToClient(window, &cursor);
    read_cursor_motion(&input, &cursor_reference, cursor.x, cursor.y, back_buffer.height, cursor_captured,
                       cursor_centre.x, cursor_centre.y);
    if (cursor_captured) warp_cursor_to_centre(window);
}

// ---------------------------------------------------------------------------
// The back buffer and the window procedure

// The buffer has the client area's size, zero-filled, from the page allocator; an empty area
// (a minimised window) gets no memory.
static void rebuild_back_buffer(int32_t width, int32_t height) {
    if (back_buffer.pixels) VirtualFree(back_buffer.pixels, 0, MEM_RELEASE);
    back_buffer.pixels = nullptr;
    back_buffer.width = 0;
    back_buffer.height = 0;
    if (width > 0 && height > 0) {
        SIZE_T bytes = (SIZE_T)width * (SIZE_T)height * 4;
        void* pixels = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (!pixels) fatal_error("out of memory for the screen image");
        back_buffer.pixels = (uint32_t*)pixels;
        back_buffer.width = width;
        back_buffer.height = height;
    }

    // Rows bottom-up (a positive height), 32 bits a pixel, uncompressed; everything else 0.
    ZeroMemory(&bitmap_info, sizeof bitmap_info);
    bitmap_info.bmiHeader.biSize = sizeof bitmap_info.bmiHeader;
    bitmap_info.bmiHeader.biWidth = back_buffer.width;
    bitmap_info.bmiHeader.biHeight = back_buffer.height;
    bitmap_info.bmiHeader.biPlanes = 1;
    bitmap_info.bmiHeader.biBitCount = 32;
    bitmap_info.bmiHeader.biCompression = BI_RGB;
}

static void window_resized(HWND target) {
    RECT client = {};
    GetClientRect(target, &client);
    int32_t width = client.right - client.left;
    int32_t height = client.bottom - client.top;
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    cursor_centre.x = width / 2;
    cursor_centre.y = height / 2;
    rebuild_back_buffer(width, height);
    if (cursor_captured) warp_cursor_to_centre(target);
    reset_cursor_reference(&cursor_reference, cursor_centre.x, cursor_centre.y, height);
}

static LRESULT CALLBACK window_proc(HWND target, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CLOSE:
    case WM_DESTROY:
        // The window stays; the loop ends after the current pass.
        running = 0;
        return 0;
    case WM_SIZE:
        window_resized(target);
        return 0;
    case WM_ACTIVATEAPP:
        window_active = wparam != 0;
        cursor_captured = window_active && !game_paused;
        if (window_active) {
            SetCursor(nullptr);
            input_event(&input, 'G');
        } else {
            SetCursor(game_cursor);
            input_event(&input, 'F');
        }
        return 0;
    default:
        return DefWindowProcA(target, message, wparam, lparam);
    }
}

// ---------------------------------------------------------------------------
// Display modes

// Decorated to borderless over the window's monitor, or back to the placement it had before.
// The size change reaches window_proc, which rebuilds the back buffer.
static void toggle_win32_fullscreen() {
    LONG style = GetWindowLongA(window, GWL_STYLE);
    if (style & WS_OVERLAPPEDWINDOW) {
        MONITORINFO monitor = {};
        monitor.cbSize = sizeof monitor;
        saved_placement.length = sizeof saved_placement;
        if (!GetWindowPlacement(window, &saved_placement) ||
            !GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor))
            return;
        SetWindowLongA(window, GWL_STYLE, style & ~(LONG)WS_OVERLAPPEDWINDOW);
        SetWindowPos(window, HWND_TOP, monitor.rcMonitor.left, monitor.rcMonitor.top,
                     monitor.rcMonitor.right - monitor.rcMonitor.left,
                     monitor.rcMonitor.bottom - monitor.rcMonitor.top, SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    } else {
        SetWindowLongA(window, GWL_STYLE, (LONG)(WS_OVERLAPPEDWINDOW | WS_VISIBLE));
        SetWindowPlacement(window, &saved_placement);
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    }
}

// ---------------------------------------------------------------------------
// The event pump

// Key messages are handled here and never dispatched, so every other key (Alt and its system menu
// included) is swallowed.
static void key_message(WPARAM key, LPARAM flags) {
    int32_t is_down = (flags & key_released) == 0;
    switch (key) {
    case VK_ESCAPE:
        input_event(&input, is_down ? 'E' : 'e');
        break;
    case 'P':
    case VK_PAUSE:
        input_event(&input, is_down ? 'P' : 'p');
        break;
    case 'M':
        input_event(&input, is_down ? 'M' : 'm');
        break;
    case VK_F4:
        if (flags & key_alt_held) running = 0;
        break;
    case VK_F11:
        if (is_down && !(flags & key_was_down)) toggle_fullscreen();
        break;
    default:
        break;
    }
}

static void pump_messages() {
    begin_input_frame(&input);
    MSG message;
    while (PeekMessageA(&message, window, 0, 0, PM_REMOVE)) {
        switch (message.message) {
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
            key_message(message.wParam, message.lParam);
            break;
        case WM_LBUTTONDOWN:
            input_event(&input, 'L');
            break;
        case WM_LBUTTONUP:
            input_event(&input, 'l');
            break;
        default:
            TranslateMessage(&message);
            DispatchMessageA(&message);
            break;
        }
    }
}

// ---------------------------------------------------------------------------
// Presentation and the clock

// The messages, then the cursor's motion and the game's cursor over the window.
static void gather_input() {
    follow_the_pause();
    pump_messages();
    read_cursor();
    SetCursor(cursor_captured ? game_cursor : desktop_cursor);
}

// One unscaled copy of the whole buffer into the client area; nothing for an empty area.
static void present_back_buffer() {
    if (back_buffer.width == 0 || back_buffer.height == 0) return;
    StretchDIBits(device_context, 0, 0, back_buffer.width, back_buffer.height, 0, 0, back_buffer.width,
                  back_buffer.height, back_buffer.pixels, &bitmap_info, DIB_RGB_COLORS, SRCCOPY);
}

static uint64_t read_counter() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return (uint64_t)counter.QuadPart;
}

// ---------------------------------------------------------------------------
// Entry and frame loop

// The decorated window on the primary monitor's work area (without the task bar), frame and all:
// a client area of the game's 1280 x 720 where there is room, else smaller and still 16:9, at the
// work area's top left corner.
static RECT fitted_window_rect() {
    RECT work = {0, 0, 1920, 1080};  // a monitor that cannot be asked leaves room for the game's size
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    POINT origin = {0, 0};
    if (GetMonitorInfoA(MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY), &monitor)) work = monitor.rcWork;
    RECT frame = {0, 0, 0, 0};
    AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
    int32_t frame_width = frame.right - frame.left;
    int32_t frame_height = frame.bottom - frame.top;
    WindowSize client = fit_windowed_client(work.right - work.left, work.bottom - work.top, frame_width, frame_height);
    RECT outer = {work.left, work.top, work.left + client.width + frame_width, work.top + client.height + frame_height};
    return outer;
}

// The working folder's data\assets.pak as ever; when a shortcut starts the game elsewhere, the
// folder of klonvara.exe for the pack, the save and config.txt alike. A game folder the player may
// not write (Program Files) keeps the save and config.txt in %APPDATA%\Klonvara\ instead.
static void find_game_files() {
    char program[game_path_capacity];
    if (!program_folder(program, sizeof program)) program[0] = 0;
    char app_data[game_path_capacity];
    DWORD length = GetEnvironmentVariableA("APPDATA", app_data, sizeof app_data);
    GameFileFacts facts = {};
    facts.program_folder = program;
    facts.working_folder_first = 1;
    facts.app_data = length > 0 && length < sizeof app_data ? app_data : nullptr;
    locate_game_files(&facts, &game_files);
}

// The help, the version or a refusal, to the stream the program was started with (a console, a
// pipe or a file), else to the console of the command line that started it, else in a message box.
static void show_program_text(const ProgramRequest* request) {
    HANDLE stream = GetStdHandle(request->to_error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if ((stream == nullptr || stream == INVALID_HANDLE_VALUE) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        stream = CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    DWORD written = 0;
    DWORD length = (DWORD)strlen(request->text);
    if (stream != nullptr && stream != INVALID_HANDLE_VALUE && WriteFile(stream, request->text, length, &written, nullptr))
        return;
    MessageBoxA(nullptr, request->text, "Klonvara", request->to_error ? MB_ICONERROR : MB_ICONINFORMATION);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    ProgramRequest request = read_program_arguments(__argc, __argv);
    if (!request.play) {
        show_program_text(&request);
        return request.exit_status;
    }
    // The program carries no cursor resource, so this handle is empty: the pointer never shows over the game.
    game_cursor = LoadCursorA(instance, IDC_ARROW);
    desktop_cursor = LoadCursorA(nullptr, IDC_ARROW);
    timeBeginPeriod(1);
    find_game_files();

    // The program's icon at the system's large and small sizes: the title bar and the taskbar show the
    // small one, Alt+Tab the large one. A missing icon leaves the system's default.
    WNDCLASSEXA window_class = {};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = window_proc;
    window_class.hInstance = instance;
    window_class.hIcon = (HICON)LoadImageA(instance, MAKEINTRESOURCEA(KLONVARA_ICON_ID), IMAGE_ICON,
                                           GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR);
    window_class.hIconSm = (HICON)LoadImageA(instance, MAKEINTRESOURCEA(KLONVARA_ICON_ID), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                             LR_DEFAULTCOLOR);
    window_class.lpszClassName = "Game_Window_Class";
    if (!RegisterClassExA(&window_class)) fatal_error("cannot register the game's window class");

    // A visible window gets its first WM_SIZE here, which makes the back buffer and the centre.
    RECT place = fitted_window_rect();
    window = CreateWindowExA(0, window_class.lpszClassName, "Klonvara", WS_OVERLAPPEDWINDOW | WS_VISIBLE, place.left,
                             place.top, place.right - place.left, place.bottom - place.top, nullptr, nullptr,
                             instance, nullptr);
    if (!window) fatal_error("cannot open the game's window");
    device_context = GetDC(window);

    toggle_fullscreen = toggle_win32_fullscreen;
    toggle_fullscreen();

    float target_frame_seconds = frame_seconds_for_refresh(GetDeviceCaps(device_context, VREFRESH));
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    float timer_frequency = (float)frequency.QuadPart;
    reset_cursor_reference(&cursor_reference, cursor_centre.x, cursor_centre.y, back_buffer.height);

    if (request.record_path && !start_session_record(request.record_path)) {
        char message[600];
        snprintf(message, sizeof message, "cannot create the recording %.500s", request.record_path);
        fatal_error(message);
    }
    open_sound_device(window, timer_frequency);
    start_work_queues(fill_sound_output);
    // A large frame is drawn in bands on the job workers.
    if (job_queue) use_draw_bands(lend_job_workers, job_queue->workers, 0);

    FrameLoopSteps steps = {gather_input, game_update_and_render, present_back_buffer, read_counter};
    run_frame_loop(&input, &steps, timer_frequency, target_frame_seconds);
    return 0;
}
