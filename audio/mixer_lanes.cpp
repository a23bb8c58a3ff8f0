// The mixer's wide lanes: a voice's block four frames at a time (SSE2) or eight (AVX2), sample for sample as frame by frame.
#include "audio/voice_block.h"
#include "platform/instruction_set.h"

#include <immintrin.h>
#include <string.h>

// Every lane does what add_frame does to its frame, operation for operation: the same float
// products, sums, clamps and conversions in the same order, so each sample comes out to the bit.
// Two stereo frames share a 128-bit half: the left and right of a frame sit side by side as in the
// mix buffer, and the pan law's cross terms come from swapping the neighbours.
//
// What stays serial is what the rule makes serial: position += speed, the volume's fade and the
// pan's glide are each one float chain through the frames. A group's frames go through those
// chains one after the other; everything after them (the frame under each position, its samples,
// the interpolation, pan and saturation) runs in the lanes, and the next group's chain overlaps
// it. Once the volume and the pan have come to rest they are constants for the rest of the block,
// and within one binade of the position the positions themselves come in equal steps (see
// equal_steps), which the lanes compute without the chain.

#define LANES_INLINE inline __attribute__((always_inline))
#define AVX2_INLINE inline __attribute__((always_inline, target("avx2")))

namespace {

// The sample pair of a frame of a mono or stereo sound as one 32-bit word, left in the low half
// (a mono sample twice).
LANES_INLINE int32_t frame_word(const VoiceBlock* block, int32_t frame) {
    if (block->channels == 2) {
        int32_t word;
        memcpy(&word, block->samples + 2 * (size_t)frame, sizeof word);
        return word;
    }
    return (int32_t)((uint32_t)(uint16_t)block->samples[frame] * 0x10001u);
}

// 1 when the volume and the pan stay as they are from frame to frame for the rest of the block.
LANES_INLINE int32_t at_rest(const VoiceBlock* block) {
    VoiceBlock next = *block;
    glide_frame(&next);
    return memcmp(&next.volume, &block->volume, sizeof next.volume) == 0 &&
           memcmp(&next.pan, &block->pan, sizeof next.pan) == 0;
}

// How many frames from the voice's position take equal steps, and the step: position += speed
// rounds to the grid of the position's binade, so while the positions stay in that binade every
// sum rounds the same way (unless speed falls halfway between two grid points, where the rounding
// goes by the position's last bit) and the j-th position after p is p + j × step exactly: both the
// product and the sum are multiples of the grid below the binade's top. The run also stops short
// of the sound's end, where advance_frame wraps or ends. At most frames frames; 0 when the
// positions cannot be taken this way.
LANES_INLINE int32_t equal_steps(const VoiceBlock* block, int32_t frames, float* step) {
    float p = block->position;
    float speed = block->speed;
    if (!(p >= 0x1p-126f) || !(speed > 0.0f) || !(p < 0x1p24f)) return 0;
    uint32_t bits;
    memcpy(&bits, &p, sizeof bits);
    uint32_t binade_bits = bits & 0x7f800000u;
    float binade, grid;
    memcpy(&binade, &binade_bits, sizeof binade);
    grid = binade * 0x1p-23f;
    float limit = 2.0f * binade - grid;   // the last position from which a step stays on the grid
    float first = p + speed;
    if (!(first <= limit)) return 0;
    float r = first - p;
    float off = speed - r;
    if (off == 0.5f * grid || off == -0.5f * grid) return 0;
    float end = (float)block->frame_count;
    if (r == 0.0f) return p < end ? frames : 0;
    // A first guess by division, then exact checks: p + n × r is a float without rounding.
    float room = (limit < end ? limit : end) - p;
    int32_t n = room / r < (float)frames ? (int32_t)(room / r) : frames;
    while (n > 0 && !(p + (float)n * r <= limit && p + (float)n * r < end)) n--;
    while (n < frames && p + (float)(n + 1) * r <= limit && p + (float)(n + 1) * r < end) n++;
    *step = r;
    return n;
}

// Four frames in 128-bit lanes.
struct Sse2 {
    static constexpr int32_t frames = 4;
    typedef __m128 F;
    typedef __m128i I;

    static LANES_INLINE F set(const float* x) { return _mm_setr_ps(x[0], x[1], x[2], x[3]); }
    static LANES_INLINE I set_int(const int32_t* x) { return _mm_setr_epi32(x[0], x[1], x[2], x[3]); }
    static LANES_INLINE F splat(float x) { return _mm_set1_ps(x); }
    static LANES_INLINE F count_up() { return _mm_setr_ps(0, 1, 2, 3); }
    static LANES_INLINE I splat_int(int32_t x) { return _mm_set1_epi32(x); }
    static LANES_INLINE F pairs(float even, float odd) { return _mm_setr_ps(even, odd, even, odd); }
    static LANES_INLINE F add(F a, F b) { return _mm_add_ps(a, b); }
    static LANES_INLINE F sub(F a, F b) { return _mm_sub_ps(a, b); }
    static LANES_INLINE F mul(F a, F b) { return _mm_mul_ps(a, b); }
    static LANES_INLINE F flip_signs(F a, F signs) { return _mm_xor_ps(a, signs); }
    // b, raised to a where b < a (b unordered stays b): "if (b < a) b = a".
    static LANES_INLINE F raise_to(F a, F b) { return _mm_max_ps(a, b); }
    // b, lowered to a where b > a (b unordered stays b): "if (b > a) b = a".
    static LANES_INLINE F lower_to(F a, F b) { return _mm_min_ps(a, b); }
    // All ones where the comparison holds (a != b also where unordered), else 0.
    static LANES_INLINE F greater(F a, F b) { return _mm_cmpgt_ps(a, b); }
    static LANES_INLINE F at_least(F a, F b) { return _mm_cmpge_ps(a, b); }
    static LANES_INLINE F not_equal(F a, F b) { return _mm_cmpneq_ps(a, b); }
    static LANES_INLINE I equal_int(I a, I b) { return _mm_cmpeq_epi32(a, b); }
    static LANES_INLINE F select(F mask, F a, F b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
    static LANES_INLINE I select_int(I mask, I a, I b) {
        return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
    }
    static LANES_INLINE I and_int(I a, I b) { return _mm_and_si128(a, b); }
    static LANES_INLINE I andnot_int(I mask, I b) { return _mm_andnot_si128(mask, b); }
    static LANES_INLINE I add_int(I a, I b) { return _mm_add_epi32(a, b); }
    static LANES_INLINE I as_int(F x) { return _mm_castps_si128(x); }
    static LANES_INLINE int32_t any(I mask) { return _mm_movemask_epi8(mask) != 0; }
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
    static LANES_INLINE void store_int(int32_t* p, I x) { _mm_store_si128((__m128i*)p, x); }

    // No shortcut: every frame's sample word is read on its own (sample_words).
    static LANES_INLINE int32_t load_words(const VoiceBlock*, I, I, I*, I*) { return 0; }
};

// Eight frames in 256-bit lanes. The two 128-bit halves work side by side as the SSE2 lanes do,
// frames 0 to 3 in the low one and 4 to 7 in the high one, which keeps the mix's order.
struct Avx2 {
    static constexpr int32_t frames = 8;
    typedef __m256 F;
    typedef __m256i I;

    static AVX2_INLINE F set(const float* x) { return _mm256_setr_ps(x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7]); }
    static AVX2_INLINE I set_int(const int32_t* x) {
        return _mm256_setr_epi32(x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7]);
    }
    static AVX2_INLINE F splat(float x) { return _mm256_set1_ps(x); }
    static AVX2_INLINE F count_up() { return _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7); }
    static AVX2_INLINE I splat_int(int32_t x) { return _mm256_set1_epi32(x); }
    static AVX2_INLINE F pairs(float even, float odd) {
        return _mm256_setr_ps(even, odd, even, odd, even, odd, even, odd);
    }
    static AVX2_INLINE F add(F a, F b) { return _mm256_add_ps(a, b); }
    static AVX2_INLINE F sub(F a, F b) { return _mm256_sub_ps(a, b); }
    static AVX2_INLINE F mul(F a, F b) { return _mm256_mul_ps(a, b); }
    static AVX2_INLINE F flip_signs(F a, F signs) { return _mm256_xor_ps(a, signs); }
    static AVX2_INLINE F raise_to(F a, F b) { return _mm256_max_ps(a, b); }
    static AVX2_INLINE F lower_to(F a, F b) { return _mm256_min_ps(a, b); }
    static AVX2_INLINE F greater(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OS); }
    static AVX2_INLINE F at_least(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GE_OS); }
    static AVX2_INLINE F not_equal(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_NEQ_UQ); }
    static AVX2_INLINE I equal_int(I a, I b) { return _mm256_cmpeq_epi32(a, b); }
    static AVX2_INLINE F select(F mask, F a, F b) { return _mm256_blendv_ps(b, a, mask); }
    static AVX2_INLINE I select_int(I mask, I a, I b) { return _mm256_blendv_epi8(b, a, mask); }
    static AVX2_INLINE I and_int(I a, I b) { return _mm256_and_si256(a, b); }
    static AVX2_INLINE I andnot_int(I mask, I b) { return _mm256_andnot_si256(mask, b); }
    static AVX2_INLINE I add_int(I a, I b) { return _mm256_add_epi32(a, b); }
    static AVX2_INLINE I as_int(F x) { return _mm256_castps_si256(x); }
    static AVX2_INLINE int32_t any(I mask) { return !_mm256_testz_si256(mask, mask); }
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
    static AVX2_INLINE void store_int(int32_t* p, I x) { _mm256_store_si256((__m256i*)p, x); }

    // The sample words (frame_word) of the frames here and next where the lanes have a shortcut for
    // them, 1 then, else 0. A stereo frame's word is its 32-bit pair, and a mono word is the sample
    // doubled. Where the frames lie close together after the group's first (as at speeds up to about
    // 1) and every next frame is the one after, two loads from the first frame on and a permutation
    // bring them; elsewhere they are gathered, a mono sample and the one after it as one 32-bit word
    // where every next frame is the one after. A mono group in which some next frame is not the one
    // after (where the sound wraps or ends) has none.
    static AVX2_INLINE int32_t load_words(const VoiceBlock* block, I here, I next, I* here_words, I* next_words) {
        const int32_t* samples = (const int32_t*)block->samples;
        int32_t last_frame = block->frame_count - 1;
        int32_t first = _mm256_cvtsi256_si32(here);
        I offsets = _mm256_sub_epi32(here, splat_int(first));
        I within_8 = _mm256_cmpeq_epi32(_mm256_max_epu32(offsets, splat_int(7)), splat_int(7));
        I within_16 = _mm256_cmpeq_epi32(_mm256_max_epu32(offsets, splat_int(15)), splat_int(15));
        const I low_twice = _mm256_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13, 0, 1, 0, 1, 4, 5, 4,
                                             5, 8, 9, 8, 9, 12, 13, 12, 13);
        const I high_twice = _mm256_setr_epi8(2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15, 2, 3, 2, 3, 6,
                                              7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15);
        if (block->channels == 2) {
            if (first + 8 <= last_frame && _mm256_testc_si256(within_8, splat_int(-1))) {
                *here_words = _mm256_permutevar8x32_epi32(_mm256_loadu_si256((const __m256i*)(samples + first)), offsets);
                *next_words =
                    _mm256_permutevar8x32_epi32(_mm256_loadu_si256((const __m256i*)(samples + first + 1)), offsets);
                return 1;
            }
            *here_words = _mm256_i32gather_epi32((const int*)samples, here, 4);
            *next_words = _mm256_i32gather_epi32((const int*)samples, next, 4);
            return 1;
        }
        I both;
        if (first + 16 <= last_frame && _mm256_testc_si256(within_16, splat_int(-1))) {
            // The 32 bits at an even offset from the first frame are a word of the load from it, at
            // an odd offset a word of the load from the frame after.
            const int16_t* from = block->samples + first;
            I words_index = _mm256_srli_epi32(offsets, 1);
            I even = _mm256_permutevar8x32_epi32(_mm256_loadu_si256((const __m256i*)from), words_index);
            I odd = _mm256_permutevar8x32_epi32(_mm256_loadu_si256((const __m256i*)(from + 1)), words_index);
            both = _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(even), _mm256_castsi256_ps(odd),
                                                         _mm256_castsi256_ps(_mm256_slli_epi32(offsets, 31))));
        } else if (_mm256_testc_si256(_mm256_cmpeq_epi32(next, _mm256_add_epi32(here, splat_int(1))),
                                      splat_int(-1))) {
            both = _mm256_i32gather_epi32((const int*)block->samples, here, 2);
        } else {
            return 0;
        }
        *here_words = _mm256_shuffle_epi8(both, low_twice);
        *next_words = _mm256_shuffle_epi8(both, high_twice);
        return 1;
    }
};

namespace sse2_lanes {
typedef Sse2 L;
#include "audio/mixer_lanes.inc"
}  // namespace sse2_lanes

INSTRUCTION_SET_BEGIN("avx2")
namespace avx2_lanes {
typedef Avx2 L;
#include "audio/mixer_lanes.inc"
}  // namespace avx2_lanes
INSTRUCTION_SET_END

}  // namespace

int32_t play_frames_sse2(VoiceBlock* block, int16_t* mix, int32_t frames) {
    return sse2_lanes::play_lanes(block, mix, frames);
}

__attribute__((target("avx2"))) int32_t play_frames_avx2(VoiceBlock* block, int16_t* mix, int32_t frames) {
    return avx2_lanes::play_lanes(block, mix, frames);
}
