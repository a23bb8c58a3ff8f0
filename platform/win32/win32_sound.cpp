// The sound device on Windows: DirectSound, loaded at run time, playing a looping ring, or the silent null device.
#include "platform/win32/win32_layer.h"

#include "audio/audio.h"

#include <mmsystem.h>
#include <dsound.h>

typedef HRESULT(WINAPI* DirectSoundCreateFunction)(LPCGUID device, LPDIRECTSOUND* sound, LPUNKNOWN outer);

static LPDIRECTSOUNDBUFFER ring_buffer = nullptr;
static NullSoundDevice null_sound;

// The ring's buffer flags: cursors as precise as the device has them (GETCURRENTPOSITION2), and
// heard whichever window has the focus (GLOBALFOCUS), so the game's sound plays on behind another
// window as it does on Linux. The values are the ones the system's header gives these names.
constexpr DWORD ring_buffer_flags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
static_assert(DSBCAPS_GETCURRENTPOSITION2 == 0x10000 && DSBCAPS_GLOBALFOCUS == 0x8000 && ring_buffer_flags == 0x18000,
              "DirectSound's buffer flags have the values the ring is made with");

// ---------------------------------------------------------------------------
// The ring as the output loop sees it: DirectSound's own cursors, lock and unlock

static int32_t ring_get_cursors(void*, uint32_t* play_cursor, uint32_t* write_cursor) {
    DWORD play = 0, write = 0;
    if (FAILED(ring_buffer->GetCurrentPosition(&play, &write))) return 0;
    *play_cursor = (uint32_t)play;
    *write_cursor = (uint32_t)write;
    return 1;
}

static int32_t ring_lock(void*, uint32_t offset, uint32_t bytes, void** region1, uint32_t* region1_bytes,
                         void** region2, uint32_t* region2_bytes) {
    DWORD size1 = 0, size2 = 0;
    *region1 = nullptr;
    *region2 = nullptr;
    if (FAILED(ring_buffer->Lock(offset, bytes, region1, &size1, region2, &size2, 0))) return 0;
    *region1_bytes = (uint32_t)size1;
    *region2_bytes = *region2 ? (uint32_t)size2 : 0;
    return 1;
}

static void ring_unlock(void*, void* region1, uint32_t region1_bytes, void* region2, uint32_t region2_bytes) {
    ring_buffer->Unlock(region1, region1_bytes, region2, region2_bytes);
}

static uint64_t read_sound_counter(void*) {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return (uint64_t)counter.QuadPart;
}

// A sleep of 0 is still made: it gives up the rest of the time slice.
static void sound_sleep_ms(void*, int32_t ms) {
    Sleep(ms > 0 ? (DWORD)ms : 0);
}

// ---------------------------------------------------------------------------
// Opening the device

// Every frame of both regions of the whole ring becomes silence.
static int32_t clear_ring(const SoundOutput* output) {
    void* region1 = nullptr;
    void* region2 = nullptr;
    DWORD size1 = 0, size2 = 0;
    if (FAILED(ring_buffer->Lock(0, (DWORD)output->buffer_size, &region1, &size1, &region2, &size2, 0))) return 0;
    uint32_t* frames1 = (uint32_t*)region1;
    for (DWORD i = 0; frames1 && i < size1 / (DWORD)output->bytes_per_frame; i++) frames1[i] = 0;
    uint32_t* frames2 = (uint32_t*)region2;
    for (DWORD i = 0; frames2 && i < size2 / (DWORD)output->bytes_per_frame; i++) frames2[i] = 0;
    ring_buffer->Unlock(region1, size1, region2, size2);
    return 1;
}

// Each step only when the one before succeeded; the device object stays for the whole run.
static int32_t open_direct_sound(HWND window, const SoundOutput* output) {
    HMODULE library = LoadLibraryA("dsound.dll");
    if (!library) return 0;
    DirectSoundCreateFunction direct_sound_create = reinterpret_cast<DirectSoundCreateFunction>(
        reinterpret_cast<void*>(GetProcAddress(library, "DirectSoundCreate")));
    if (!direct_sound_create) return 0;
    LPDIRECTSOUND direct_sound = nullptr;
    if (FAILED(direct_sound_create(nullptr, &direct_sound, nullptr)) || !direct_sound) return 0;
    if (FAILED(direct_sound->SetCooperativeLevel(window, DSSCL_PRIORITY))) {
        direct_sound->Release();
        return 0;
    }

    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = (WORD)output->channels;
    format.nSamplesPerSec = (DWORD)output->samples_per_second;
    format.nBlockAlign = (WORD)output->bytes_per_frame;
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    format.wBitsPerSample = 16;
    format.cbSize = 0;

    DSBUFFERDESC description = {};
    description.dwSize = sizeof description;
    description.dwFlags = ring_buffer_flags;
    description.dwBufferBytes = (DWORD)output->buffer_size;
    description.lpwfxFormat = &format;
    if (FAILED(direct_sound->CreateSoundBuffer(&description, &ring_buffer, nullptr)) || !ring_buffer) {
        ring_buffer = nullptr;
        direct_sound->Release();
        return 0;
    }
    if (!clear_ring(output) || FAILED(ring_buffer->Play(0, 0, DSBPLAY_LOOPING))) {
        ring_buffer->Release();
        ring_buffer = nullptr;
        direct_sound->Release();
        return 0;
    }
    return 1;
}

int32_t open_sound_device(HWND window, float timer_frequency) {
    init_sound_output(&sound_output);
    if (!open_direct_sound(window, &sound_output)) {
        // No sound card, or none DirectSound can open: the game plays on, silent.
        open_null_sound_device(&null_sound, &sound_device);
        return 0;
    }
    sound_device.context = nullptr;
    sound_device.get_cursors = ring_get_cursors;
    sound_device.lock = ring_lock;
    sound_device.unlock = ring_unlock;
    sound_device.read_counter = read_sound_counter;
    sound_device.counter_frequency = timer_frequency;
    sound_device.sleep_ms = sound_sleep_ms;
    return 1;
}
