// The sound output loop: keeps the device's ring filled two write margins ahead, one paced pass at a time.
#include "audio/audio.h"

#include <string.h>

SoundOutput sound_output = {};
int32_t write_margin = 0;
SoundDevice sound_device = {};

static int16_t mix_storage[sound_ring_bytes / sizeof(int16_t)];

// About one display frame: the margin past the write cursor, and the pace of the passes.
static const float output_pass_seconds = 0.0166f;

int32_t compute_write_margin(int32_t bytes_per_frame, int32_t samples_per_second) {
    int32_t bytes = (int32_t)((float)bytes_per_frame * (float)samples_per_second * output_pass_seconds);
    return bytes - bytes % bytes_per_frame;
}

void init_sound_output(SoundOutput* output) {
    output->buffer_size = sound_ring_bytes;
    output->channels = 2;
    output->samples_per_second = sound_output_rate;
    output->bytes_per_frame = 4;
    output->running_frame_index = 0;
    output->mix_buffer = mix_storage;
    output->frames_to_mix = 0;
    memset(mix_storage, 0, sizeof mix_storage);
    write_margin = compute_write_margin(output->bytes_per_frame, output->samples_per_second);
}

SoundOutputPass plan_sound_output_pass(const SoundOutput* output, uint32_t write_cursor) {
    uint32_t size = (uint32_t)output->buffer_size;
    uint32_t margin = (uint32_t)write_margin;
    uint32_t lock_offset =
        (uint32_t)((output->running_frame_index * (uint64_t)output->bytes_per_frame) % size);
    // Two margins past the write cursor, whether or not it has wrapped past the play cursor. The
    // target moves on only as the cursor does, never behind the last pass's: one counted from the
    // play cursor could land up to the device's write lead behind it, and the way round to it would
    // read as almost the whole ring, a second mixed at once and a second of sound skipped.
    uint32_t target = (write_cursor + 2 * margin) % size;
    uint32_t bytes = lock_offset <= target ? target - lock_offset : size - lock_offset + target;
    return SoundOutputPass{lock_offset, bytes};
}

int32_t sound_output_sleep_ms(float elapsed_seconds) {
    float left_ms = (output_pass_seconds - elapsed_seconds) * 1000.0f;
    // Anything at or below zero sleeps 0; testing first keeps a long stall from overflowing the cast.
    int32_t ms = left_ms > 0.0f ? (int32_t)left_ms - 1 : 0;
    return ms > 0 ? ms : 0;
}

// Copies frames from the mix buffer into one locked region and fills what is left of it with
// silence; returns the frames copied.
static uint32_t copy_frames(void* region, uint32_t region_bytes, const int16_t* from,
                            uint32_t frames_left, int32_t bytes_per_frame) {
    if (!region) return 0;
    uint32_t frames = region_bytes / (uint32_t)bytes_per_frame;
    if (frames > frames_left) frames = frames_left;
    memcpy(region, from, (size_t)frames * bytes_per_frame);
    memset((uint8_t*)region + (size_t)frames * bytes_per_frame, 0, region_bytes - (size_t)frames * bytes_per_frame);
    return frames;
}

// Whether the loop has lost its place in the ring: so long has gone by since the last pass that the
// device may have played past everything written and come round the ring, so that its cursors no
// longer tell how far (the ring less the two margins written ahead). A shorter delay is caught up
// as ever: the pass mixes what the cursor moved on, so the voices keep time.
static int32_t sound_output_stalled(const SoundOutput* output, float seconds_since_pass) {
    uint32_t unwritten = (uint32_t)output->buffer_size - 2 * (uint32_t)write_margin;
    return seconds_since_pass >= (float)unwritten / (float)(output->bytes_per_frame * output->samples_per_second);
}

// After a stall the loop starts again at the write cursor (on the frame grid) as if it had written
// up to there: the voices go on from where they were, nothing mixed for the missed time. Returns
// the bytes of the ring after the next two margins that the device does not hold for itself: what
// it would play of old sound if the loop stalled again, to be silenced now.
static uint32_t resync_sound_output(SoundOutput* output, uint32_t play_cursor, uint32_t write_cursor) {
    uint32_t size = (uint32_t)output->buffer_size;
    uint32_t bytes_per_frame = (uint32_t)output->bytes_per_frame;
    uint32_t written_end = (uint32_t)((output->running_frame_index * (uint64_t)bytes_per_frame) % size);
    uint32_t restart = write_cursor % size - write_cursor % size % bytes_per_frame;
    output->running_frame_index += ((restart + size - written_end) % size) / bytes_per_frame;
    if (play_cursor % size == write_cursor % size) return 0;   // a stream: nothing old to come round to
    uint32_t target = (write_cursor + 2 * (uint32_t)write_margin) % size;
    uint32_t silence = (play_cursor % size + size - target) % size;
    return silence - silence % bytes_per_frame;
}

void sound_output_pass(SoundOutput* output, SoundDevice* device, uint64_t* pass_start) {
    uint32_t play_cursor = 0;
    uint32_t write_cursor = 0;
    if (device->get_cursors(device->context, &play_cursor, &write_cursor)) {
        float seconds_since_pass = (float)(device->read_counter(device->context) - *pass_start) / device->counter_frequency;
        uint32_t silence_bytes = 0;
        if (sound_output_stalled(output, seconds_since_pass)) {
            silence_bytes = resync_sound_output(output, play_cursor, write_cursor);
        }
        SoundOutputPass pass = plan_sound_output_pass(output, write_cursor);
        int32_t frames = (int32_t)(pass.bytes_to_write / (uint32_t)output->bytes_per_frame);
        if (frames > 0) {
            output->frames_to_mix = frames;
            memset(output->mix_buffer, 0, (size_t)frames * output->channels * sizeof(int16_t));
            mix_sounds(output);

            // Whole frames only: a cursor off the frame grid must not shift the copy by a few bytes.
            // After a stall the rest of the ring the loop may write is silenced in the same lock.
            uint32_t bytes = (uint32_t)frames * (uint32_t)output->bytes_per_frame;
            void* region1 = nullptr;
            void* region2 = nullptr;
            uint32_t region1_bytes = 0;
            uint32_t region2_bytes = 0;
            if (device->lock(device->context, pass.lock_offset, bytes + silence_bytes, &region1, &region1_bytes,
                             &region2, &region2_bytes)) {
                uint32_t copied = copy_frames(region1, region1_bytes, output->mix_buffer,
                                              (uint32_t)frames, output->bytes_per_frame);
                copied += copy_frames(region2, region2_bytes,
                                      output->mix_buffer + (size_t)copied * output->channels,
                                      (uint32_t)frames - copied, output->bytes_per_frame);
                output->running_frame_index += copied;
                device->unlock(device->context, region1, region1_bytes, region2, region2_bytes);
            }
        }
    }

    uint64_t now = device->read_counter(device->context);
    float elapsed = (float)(now - *pass_start) / device->counter_frequency;
    *pass_start = now;
    device->sleep_ms(device->context, sound_output_sleep_ms(elapsed));
}

void fill_sound_output(WorkQueue*, void*, size_t, void*) {
    uint64_t pass_start = sound_device.read_counter(sound_device.context);
    for (;;) sound_output_pass(&sound_output, &sound_device, &pass_start);
}
