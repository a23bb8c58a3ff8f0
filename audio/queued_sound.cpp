// A sound stream that only takes bytes at its end, seen by the output loop as a ring with cursors.
#include "audio/audio.h"

static const uint32_t ring_bytes = (uint32_t)sound_ring_bytes;

// Bytes the stream has played: everything handed over minus what it still holds.
static uint64_t played_bytes(const QueuedSoundDevice* queued) {
    uint64_t held = queued->stream.held_bytes(queued->stream.context);
    return held > queued->handed_bytes ? 0 : queued->handed_bytes - held;
}

static int32_t queued_get_cursors(void* context, uint32_t* play_cursor, uint32_t* write_cursor) {
    QueuedSoundDevice* queued = (QueuedSoundDevice*)context;
    // Both cursors sit where the stream has played to: the loop then keeps two margins held. A
    // stream that holds more than that (it reported less play than it did earlier) reads as two
    // margins short of its end, so the pass writes nothing rather than wrapping round a whole ring.
    uint64_t position = played_bytes(queued);
    uint64_t lead = 2 * (uint64_t)write_margin;
    if (queued->handed_bytes > lead && position < queued->handed_bytes - lead) position = queued->handed_bytes - lead;
    *play_cursor = (uint32_t)(position % ring_bytes);
    *write_cursor = *play_cursor;
    return 1;
}

static int32_t queued_lock(void* context, uint32_t offset, uint32_t bytes, void** region1,
                           uint32_t* region1_bytes, void** region2, uint32_t* region2_bytes) {
    QueuedSoundDevice* queued = (QueuedSoundDevice*)context;
    return lock_ring(queued->ring, offset, bytes, region1, region1_bytes, region2, region2_bytes);
}

// What the stream refuses is counted as handed over all the same: it reads as played at once, so
// the cursors stay in step with the loop's frame index and the stream never falls a whole ring behind.
static void queued_unlock(void* context, void* region1, uint32_t region1_bytes, void* region2,
                          uint32_t region2_bytes) {
    QueuedSoundDevice* queued = (QueuedSoundDevice*)context;
    if (region1_bytes > 0) queued->stream.append(queued->stream.context, region1, region1_bytes);
    if (region2_bytes > 0) queued->stream.append(queued->stream.context, region2, region2_bytes);
    queued->handed_bytes += (uint64_t)region1_bytes + region2_bytes;
}

void open_queued_sound_device(QueuedSoundDevice* queued, SoundDevice* device) {
    queued->handed_bytes = 0;
    device->context = queued;
    device->get_cursors = queued_get_cursors;
    device->lock = queued_lock;
    device->unlock = queued_unlock;
}
