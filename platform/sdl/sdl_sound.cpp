// The sound device on Linux: an SDL2 audio device fed through its queue, or the silent null device.
#include "platform/sdl/sdl_layer.h"

#include "audio/audio.h"

#include <SDL.h>

// Frames SDL hands the device at a time: 11.6 ms, well inside the two margins the loop keeps queued.
constexpr Uint16 device_block_frames = 512;

static SDL_AudioDeviceID audio_device = 0;
static QueuedSoundDevice queued_sound;
static NullSoundDevice null_sound;

static void append_to_device_queue(void*, const void* bytes, uint32_t size) {
    SDL_QueueAudio(audio_device, bytes, size);
}

static uint32_t device_queued_bytes(void*) {
    return SDL_GetQueuedAudioSize(audio_device);
}

static uint64_t read_sound_counter(void*) {
    return SDL_GetPerformanceCounter();
}

static void sound_sleep_ms(void*, int32_t ms) {
    SDL_Delay(ms > 0 ? (Uint32)ms : 0);
}

int32_t open_sound_device() {
    init_sound_output(&sound_output);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        SDL_AudioSpec wanted = {};
        wanted.freq = sound_output.samples_per_second;
        wanted.format = AUDIO_S16SYS;
        wanted.channels = (Uint8)sound_output.channels;
        wanted.samples = device_block_frames;
        // No changes allowed: SDL converts to whatever the hardware takes.
        audio_device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    }
    if (audio_device == 0) {
        // No sound card, or none SDL can open: the game plays on, silent.
        open_null_sound_device(&null_sound, &sound_device);
        return 0;
    }
    queued_sound.stream.context = nullptr;
    queued_sound.stream.append = append_to_device_queue;
    queued_sound.stream.held_bytes = device_queued_bytes;
    open_queued_sound_device(&queued_sound, &sound_device);
    sound_device.read_counter = read_sound_counter;
    sound_device.counter_frequency = (float)SDL_GetPerformanceFrequency();
    sound_device.sleep_ms = sound_sleep_ms;
    SDL_PauseAudioDevice(audio_device, 0);
    return 1;
}
