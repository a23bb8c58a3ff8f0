// The mixer's wide lanes: a voice's block four frames at a time (SSE2) or eight (AVX2), sample for sample as frame by frame.
#include "audio/voice_block.h"

#include <immintrin.h>
#include <string.h>

// Every lane does what add_frame does to its frame, operation for operation: the same float
// products, sums and clamps in the same order, so each sample comes out to the bit. Two stereo
// frames share a 128-bit half: the left and right of a frame sit side by side as in the mix buffer,
// and the pan law's cross terms come from swapping the neighbours.
//
// What stays serial is what the rule makes serial: position += speed, the volume's fade and the
// pan's glide are each one float chain through the frames. A chunk of frames goes through those
// chains first, one frame after the other, which also finds each frame's samples; the lanes then
// take the chunk's frames a group at a time. Once the volume and the pan have come to rest they are
// constants for the rest of the block.

#define LANES_INLINE inline __attribute__((always_inline))
#define AVX2_INLINE inline __attribute__((always_inline, target("avx2")))

namespace {

constexpr int32_t chunk_frames = 64;

// A chunk of frames after the serial part: per frame the position, the interpolation fraction, the
// sample pairs of the frame under it and of the next (left in the low 16 bits, a mono sample
// twice), and, while they glide, the volume and the pan.
struct Chunk {
    alignas(32) float positions[chunk_frames];
    alignas(32) float fractions[chunk_frames];
    alignas(32) int32_t here[chunk_frames];
    alignas(32) int32_t next[chunk_frames];
    alignas(32) float volumes[chunk_frames];
    alignas(32) float pans[chunk_frames];
};

// The sample pair of a frame of a mono or stereo sound as one 32-bit word, left in the low half.
LANES_INLINE int32_t frame_word(const VoiceBlock* block, int32_t frame) {
    if (block->channels == 2) {
        int32_t word;
        memcpy(&word, block->samples + 2 * (size_t)frame, sizeof word);
        return word;
    }
    return (int32_t)((uint32_t)(uint16_t)block->samples[frame] * 0x10001u);
}

// Takes up to frames frames through the serial part of the rule into chunk, the glides too when
// gliding, and leaves block where the voice stands after them. Returns the frames taken: fewer when
// a one-shot ends (*playing becomes 0; its last frame is the chunk's last).
template <int32_t gliding>
LANES_INLINE int32_t prepare_chunk(VoiceBlock* block, Chunk* chunk, int32_t frames, int32_t* playing) {
    VoiceBlock voice = *block;   // a local copy, so the chains stay in registers
    int32_t k = 0;
    while (k < frames) {
        if (gliding) {
            glide_frame(&voice);
            chunk->volumes[k] = voice.volume;
            chunk->pans[k] = voice.pan;
        }
        int32_t n = frame_under(&voice, voice.position);
        chunk->positions[k] = voice.position;
        chunk->fractions[k] = voice.position - (float)n;
        chunk->here[k] = frame_word(&voice, n);
        chunk->next[k] = frame_word(&voice, frame_after(&voice, n));
        k++;
        if (!advance_frame(&voice)) {
            *playing = 0;
            break;
        }
    }
    *block = voice;
    return k;
}

// 1 when the volume and the pan stay as they are from frame to frame for the rest of the block.
LANES_INLINE int32_t at_rest(const VoiceBlock* block) {
    VoiceBlock next = *block;
    glide_frame(&next);
    return memcmp(&next.volume, &block->volume, sizeof next.volume) == 0 &&
           memcmp(&next.pan, &block->pan, sizeof next.pan) == 0;
}

// Four frames in 128-bit lanes.
struct Sse2 {
    static constexpr int32_t frames = 4;
    typedef __m128 F;
    typedef __m128i I;

    static LANES_INLINE F load(const float* p) { return _mm_load_ps(p); }
    static LANES_INLINE I load_ints(const int32_t* p) { return _mm_load_si128((const __m128i*)p); }
    static LANES_INLINE F splat(float x) { return _mm_set1_ps(x); }
    static LANES_INLINE F pairs(float even, float odd) { return _mm_setr_ps(even, odd, even, odd); }
    static LANES_INLINE F add(F a, F b) { return _mm_add_ps(a, b); }
    static LANES_INLINE F sub(F a, F b) { return _mm_sub_ps(a, b); }
    static LANES_INLINE F mul(F a, F b) { return _mm_mul_ps(a, b); }
    static LANES_INLINE F flip_signs(F a, F signs) { return _mm_xor_ps(a, signs); }
    // b, raised to a where b < a (b unordered stays b): "if (b < a) b = a".
    static LANES_INLINE F raise_to(F a, F b) { return _mm_max_ps(a, b); }
    // b, lowered to a where b > a (b unordered stays b): "if (b > a) b = a".
    static LANES_INLINE F lower_to(F a, F b) { return _mm_min_ps(a, b); }
    // All ones where a != b (also where unordered), else 0.
    static LANES_INLINE F not_equal(F a, F b) { return _mm_cmpneq_ps(a, b); }
    static LANES_INLINE F select(F mask, F a, F b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
    static LANES_INLINE I truncate(F x) { return _mm_cvttps_epi32(x); }
    static LANES_INLINE F to_float(I x) { return _mm_cvtepi32_ps(x); }
    // Each frame's value twice, for its two channels: frames 0, 1 (low) and 2, 3 (high).
    static LANES_INLINE F low_pairs(F x) { return _mm_unpacklo_ps(x, x); }
    static LANES_INLINE F high_pairs(F x) { return _mm_unpackhi_ps(x, x); }
    // The 16-bit halves of frames 0, 1 (low) and 2, 3 (high) as 32-bit integers, low half first.
    static LANES_INLINE I low_halves(I x) { return _mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16); }
    static LANES_INLINE I high_halves(I x) { return _mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16); }
    // Left and right of each frame swapped.
    static LANES_INLINE F swap_channels(F x) { return _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 0, 1)); }
    // The low 16 bits of each 32-bit integer, sign-extended: what storing an int32 as int16 keeps.
    static LANES_INLINE I low16(I x) { return _mm_srai_epi32(_mm_slli_epi32(x, 16), 16); }
    // Low then high back into the mix's order (values already in the 16-bit range).
    static LANES_INLINE I pack(I low, I high) { return _mm_packs_epi32(low, high); }
    static LANES_INLINE I load_mix(const int16_t* p) { return _mm_loadu_si128((const __m128i*)p); }
    static LANES_INLINE void store_mix(int16_t* p, I x) { _mm_storeu_si128((__m128i*)p, x); }
};

// Eight frames in 256-bit lanes. The two 128-bit halves work side by side as the SSE2 lanes do,
// frames 0 to 3 in the low one and 4 to 7 in the high one, which keeps the mix's order.
struct Avx2 {
    static constexpr int32_t frames = 8;
    typedef __m256 F;
    typedef __m256i I;

    static AVX2_INLINE F load(const float* p) { return _mm256_load_ps(p); }
    static AVX2_INLINE I load_ints(const int32_t* p) { return _mm256_load_si256((const __m256i*)p); }
    static AVX2_INLINE F splat(float x) { return _mm256_set1_ps(x); }
    static AVX2_INLINE F pairs(float even, float odd) {
        return _mm256_setr_ps(even, odd, even, odd, even, odd, even, odd);
    }
    static AVX2_INLINE F add(F a, F b) { return _mm256_add_ps(a, b); }
    static AVX2_INLINE F sub(F a, F b) { return _mm256_sub_ps(a, b); }
    static AVX2_INLINE F mul(F a, F b) { return _mm256_mul_ps(a, b); }
    static AVX2_INLINE F flip_signs(F a, F signs) { return _mm256_xor_ps(a, signs); }
    static AVX2_INLINE F raise_to(F a, F b) { return _mm256_max_ps(a, b); }
    static AVX2_INLINE F lower_to(F a, F b) { return _mm256_min_ps(a, b); }
    static AVX2_INLINE F not_equal(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_NEQ_UQ); }
    static AVX2_INLINE F select(F mask, F a, F b) { return _mm256_blendv_ps(b, a, mask); }
    static AVX2_INLINE I truncate(F x) { return _mm256_cvttps_epi32(x); }
    static AVX2_INLINE F to_float(I x) { return _mm256_cvtepi32_ps(x); }
    static AVX2_INLINE F low_pairs(F x) { return _mm256_unpacklo_ps(x, x); }
    static AVX2_INLINE F high_pairs(F x) { return _mm256_unpackhi_ps(x, x); }
    static AVX2_INLINE I low_halves(I x) { return _mm256_srai_epi32(_mm256_unpacklo_epi16(x, x), 16); }
    static AVX2_INLINE I high_halves(I x) { return _mm256_srai_epi32(_mm256_unpackhi_epi16(x, x), 16); }
    static AVX2_INLINE F swap_channels(F x) { return _mm256_permute_ps(x, _MM_SHUFFLE(2, 3, 0, 1)); }
    static AVX2_INLINE I low16(I x) { return _mm256_srai_epi32(_mm256_slli_epi32(x, 16), 16); }
    static AVX2_INLINE I pack(I low, I high) { return _mm256_packs_epi32(low, high); }
    static AVX2_INLINE I load_mix(const int16_t* p) { return _mm256_loadu_si256((const __m256i*)p); }
    static AVX2_INLINE void store_mix(int16_t* p, I x) { _mm256_storeu_si256((__m256i*)p, x); }
};

namespace sse2_lanes {
typedef Sse2 L;
#include "audio/mixer_lanes.inc"
}  // namespace sse2_lanes

#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2_lanes {
typedef Avx2 L;
#include "audio/mixer_lanes.inc"
}  // namespace avx2_lanes
#pragma GCC pop_options

}  // namespace

int32_t play_frames_sse2(VoiceBlock* block, int16_t* mix, int32_t frames) {
    return sse2_lanes::play_lanes(block, mix, frames);
}

__attribute__((target("avx2"))) int32_t play_frames_avx2(VoiceBlock* block, int16_t* mix, int32_t frames) {
    return avx2_lanes::play_lanes(block, mix, frames);
}
