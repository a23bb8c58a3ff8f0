// The mixer's wide lanes for one width, written once with vector extensions: a voice's block
// mix_lane_frames frames at a time. Each file that includes it sets mix_lane_frames (4 or 8) and the
// instruction set (a target pragma after its other includes, so that nothing shared is built for it).
//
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

// Shuffle indices, per 16-byte half of the lanes as the instruction sets shuffle fastest: each
// frame's value twice (frames 0, 1 of each half first, then 2, 3), a pair's halves of the words
// of frames 0, 1 (then 2, 3), the channels of each frame swapped, and the two halves packed back
// into the mix's order.
constexpr int low_pair(size_t e) { return (int)(e / 4 * 4 + e % 4 / 2); }
constexpr int high_pair(size_t e) { return (int)(e / 4 * 4 + 2 + e % 4 / 2); }
constexpr int low_sample(size_t e) { return (int)(e / 4 * 8 + e % 4); }
constexpr int high_sample(size_t e) { return (int)(e / 4 * 8 + 4 + e % 4); }
constexpr int swapped(size_t e) { return (int)(e ^ 1); }

// What the lanes of each width do with their instruction set's own instructions: max and min, the
// low and high halves packed back into the mix's order (the values already in the 16-bit range),
// and a shortcut to the frames' sample words (frame_word), 1 when it has them, else 0. Only the
// width an including file builds is ever called, so only its instructions are built; the vectors go
// by reference, since a file built without AVX may not pass a 32-byte vector by value, even unused.
typedef int32_t Lanes4 __attribute__((vector_size(16)));
typedef int32_t Lanes8 __attribute__((vector_size(32)));
typedef float Floats4 __attribute__((vector_size(16)));
typedef float Floats8 __attribute__((vector_size(32)));

// max and min as the instruction sets take them, which is the rule's "if (b < a) b = a" and
// "if (b > a) b = a" with a NaN b kept (the compiler keeps a written select as compare and blend).
LANES_INLINE void raise_lanes(const Floats4& a, const Floats4& b, Floats4* out) {
    *out = (Floats4)_mm_max_ps((__m128)a, (__m128)b);
}
LANES_INLINE void raise_lanes(const Floats8& a, const Floats8& b, Floats8* out) {
    *out = (Floats8)_mm256_max_ps((__m256)a, (__m256)b);
}
LANES_INLINE void lower_lanes(const Floats4& a, const Floats4& b, Floats4* out) {
    *out = (Floats4)_mm_min_ps((__m128)a, (__m128)b);
}
LANES_INLINE void lower_lanes(const Floats8& a, const Floats8& b, Floats8* out) {
    *out = (Floats8)_mm256_min_ps((__m256)a, (__m256)b);
}

LANES_INLINE void pack_halves(const Lanes4& low, const Lanes4& high, Lanes4* packed) {
    *packed = (Lanes4)_mm_packs_epi32((__m128i)low, (__m128i)high);
}

LANES_INLINE void pack_halves(const Lanes8& low, const Lanes8& high, Lanes8* packed) {
    *packed = (Lanes8)_mm256_packs_epi32((__m256i)low, (__m256i)high);
}

// Four lanes: no shortcut, every frame's sample word is read on its own.
LANES_INLINE int32_t words_shortcut(const VoiceBlock*, const Lanes4&, const Lanes4&, Lanes4*, Lanes4*) { return 0; }

// Eight lanes (AVX2): a stereo frame's word is its 32-bit pair, and a mono word is the sample
// doubled. Where the frames lie close together after the group's first (as at speeds up to about
// 1) and every next frame is the one after, two loads from the first frame on and a permutation
// bring them; elsewhere they are gathered, a mono sample and the one after it as one 32-bit word
// where every next frame is the one after. A mono group in which some next frame is not the one
// after (where the sound wraps or ends) has none.
LANES_INLINE int32_t words_shortcut(const VoiceBlock* block, const Lanes8& here_lanes, const Lanes8& next_lanes,
                                    Lanes8* here_out, Lanes8* next_out) {
    __m256i here = (__m256i)here_lanes, next = (__m256i)next_lanes;
    __m256i* here_words = (__m256i*)here_out;
    __m256i* next_words = (__m256i*)next_out;
    const int32_t* samples = (const int32_t*)block->samples;
    int32_t last_frame = block->frame_count - 1;
    int32_t first = _mm256_cvtsi256_si32(here);
    __m256i offsets = _mm256_sub_epi32(here, _mm256_set1_epi32(first));
    __m256i within_8 = _mm256_cmpeq_epi32(_mm256_max_epu32(offsets, _mm256_set1_epi32(7)), _mm256_set1_epi32(7));
    __m256i within_16 = _mm256_cmpeq_epi32(_mm256_max_epu32(offsets, _mm256_set1_epi32(15)), _mm256_set1_epi32(15));
    const __m256i low_twice = _mm256_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13, 0, 1, 0, 1, 4, 5,
                                               4, 5, 8, 9, 8, 9, 12, 13, 12, 13);
    const __m256i high_twice = _mm256_setr_epi8(2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15, 2, 3, 2, 3,
                                                6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15);
    if (block->channels == 2) {
        if (first + 8 <= last_frame && _mm256_testc_si256(within_8, _mm256_set1_epi32(-1))) {
            *here_words = _mm256_permutevar8x32_epi32(_mm256_loadu_si256((const __m256i*)(samples + first)), offsets);
            *next_words =
                _mm256_permutevar8x32_epi32(_mm256_loadu_si256((const __m256i*)(samples + first + 1)), offsets);
            return 1;
        }
        *here_words = _mm256_i32gather_epi32((const int*)samples, here, 4);
        *next_words = _mm256_i32gather_epi32((const int*)samples, next, 4);
        return 1;
    }
    __m256i both;
    if (first + 16 <= last_frame && _mm256_testc_si256(within_16, _mm256_set1_epi32(-1))) {
        // The 32 bits at an even offset from the first frame are a word of the load from it, at
        // an odd offset a word of the load from the frame after.
        const int16_t* from = block->samples + first;
        __m256i words_index = _mm256_srli_epi32(offsets, 1);
        __m256i even = _mm256_permutevar8x32_epi32(_mm256_loadu_si256((const __m256i*)from), words_index);
        __m256i odd = _mm256_permutevar8x32_epi32(_mm256_loadu_si256((const __m256i*)(from + 1)), words_index);
        both = _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(even), _mm256_castsi256_ps(odd),
                                                     _mm256_castsi256_ps(_mm256_slli_epi32(offsets, 31))));
    } else if (_mm256_testc_si256(_mm256_cmpeq_epi32(next, _mm256_add_epi32(here, _mm256_set1_epi32(1))),
                                  _mm256_set1_epi32(-1))) {
        both = _mm256_i32gather_epi32((const int*)block->samples, here, 2);
    } else {
        return 0;
    }
    *here_words = _mm256_shuffle_epi8(both, low_twice);
    *next_words = _mm256_shuffle_epi8(both, high_twice);
    return 1;
}

// mix_lane_frames frames in vector lanes: one frame's value in each lane, or (the halves) the two
// channels of half the frames side by side, as in the mix buffer.
struct L {
    static constexpr int32_t frames = mix_lane_frames;
    typedef float F __attribute__((vector_size(4 * frames)));
    typedef int32_t I __attribute__((vector_size(4 * frames)));
    typedef uint32_t U __attribute__((vector_size(4 * frames)));
    typedef int16_t Samples __attribute__((vector_size(4 * frames)));   // a group's 16-bit samples
    typedef std::make_index_sequence<frames> Each;

    // Lanes of values the frames' chains left one by one, put together in registers (a load of what
    // was just stored one by one would wait for the stores).
    template <size_t... e>
    static LANES_INLINE F set(const float* x, std::index_sequence<e...>) { return F{x[e]...}; }
    template <size_t... e>
    static LANES_INLINE I set_int(const int32_t* x, std::index_sequence<e...>) { return I{x[e]...}; }
    static LANES_INLINE F set(const float* x) { return set(x, Each{}); }
    static LANES_INLINE I set_int(const int32_t* x) { return set_int(x, Each{}); }
    static LANES_INLINE F splat(float x) { return F{} + x; }
    static LANES_INLINE I splat_int(int32_t x) { return I{} + x; }
    template <size_t... e>
    static LANES_INLINE F count_up(std::index_sequence<e...>) { return F{(float)e...}; }
    template <size_t... e>
    static LANES_INLINE F pairs(float even, float odd, std::index_sequence<e...>) {
        return F{(e & 1 ? odd : even)...};
    }
    static LANES_INLINE F count_up() { return count_up(Each{}); }
    static LANES_INLINE F pairs(float even, float odd) { return pairs(even, odd, Each{}); }
    static LANES_INLINE F add(F a, F b) { return a + b; }
    static LANES_INLINE F sub(F a, F b) { return a - b; }
    static LANES_INLINE F mul(F a, F b) { return a * b; }
    static LANES_INLINE F flip_signs(F a, F signs) { return (F)((I)a ^ (I)signs); }
    // b, raised to a where b < a (b unordered stays b): "if (b < a) b = a".
    static LANES_INLINE F raise_to(F a, F b) {
        F raised;
        raise_lanes(a, b, &raised);
        return raised;
    }
    // b, lowered to a where b > a (b unordered stays b): "if (b > a) b = a".
    static LANES_INLINE F lower_to(F a, F b) {
        F lowered;
        lower_lanes(a, b, &lowered);
        return lowered;
    }
    // All ones where the comparison holds (a != b also where unordered), else 0.
    static LANES_INLINE I greater(F a, F b) { return a > b; }
    static LANES_INLINE I at_least(F a, F b) { return a >= b; }
    static LANES_INLINE I not_equal(F a, F b) { return a != b; }
    static LANES_INLINE I equal_int(I a, I b) { return a == b; }
    static LANES_INLINE F select(I mask, F a, F b) { return mask ? a : b; }
    static LANES_INLINE I select_int(I mask, I a, I b) { return mask ? a : b; }
    static LANES_INLINE I and_int(I a, I b) { return a & b; }
    static LANES_INLINE I andnot_int(I mask, I b) { return ~mask & b; }
    static LANES_INLINE I add_int(I a, I b) { return a + b; }
    static LANES_INLINE I as_int(I mask) { return mask; }
    static LANES_INLINE I truncate(F x) { return __builtin_convertvector(x, I); }
    static LANES_INLINE F to_float(I x) { return __builtin_convertvector(x, F); }

    template <size_t... e>
    static LANES_INLINE F low_pairs(F x, std::index_sequence<e...>) {
        return __builtin_shufflevector(x, x, low_pair(e)...);
    }
    template <size_t... e>
    static LANES_INLINE F high_pairs(F x, std::index_sequence<e...>) {
        return __builtin_shufflevector(x, x, high_pair(e)...);
    }
    // Each sample twice side by side, then the pair as one 32-bit integer shifted down: the sample
    // sign-extended.
    template <size_t... k>
    static LANES_INLINE I low_halves(Samples x, std::index_sequence<k...>) {
        return (I)__builtin_shufflevector(x, x, low_sample(k / 2)...) >> 16;
    }
    template <size_t... k>
    static LANES_INLINE I high_halves(Samples x, std::index_sequence<k...>) {
        return (I)__builtin_shufflevector(x, x, high_sample(k / 2)...) >> 16;
    }
    template <size_t... e>
    static LANES_INLINE F swap_channels(F x, std::index_sequence<e...>) {
        return __builtin_shufflevector(x, x, swapped(e)...);
    }

    // Each frame's value twice, for its two channels: the frames of the low pairs, then the high.
    static LANES_INLINE F low_pairs(F x) { return low_pairs(x, Each{}); }
    static LANES_INLINE F high_pairs(F x) { return high_pairs(x, Each{}); }
    // The 16-bit halves of the words of the low pairs' frames (then the high), as 32-bit integers.
    static LANES_INLINE I low_halves(I x) { return low_halves((Samples)x, std::make_index_sequence<2 * frames>{}); }
    static LANES_INLINE I high_halves(I x) { return high_halves((Samples)x, std::make_index_sequence<2 * frames>{}); }
    // Left and right of each frame swapped.
    static LANES_INLINE F swap_channels(F x) { return swap_channels(x, Each{}); }
    // The low 16 bits of each 32-bit integer, sign-extended: what storing an int32 as int16 keeps.
    static LANES_INLINE I low16(I x) { return (I)((U)x << 16) >> 16; }
    // Low then high back into the mix's order (values already in the 16-bit range).
    static LANES_INLINE I pack(I low, I high) {
        I packed;
        pack_halves(low, high, &packed);
        return packed;
    }
    static LANES_INLINE I load_mix(const int16_t* p) {
        I v;
        memcpy(&v, p, sizeof v);
        return v;
    }
    static LANES_INLINE void store_mix(int16_t* p, I x) { memcpy(p, &x, sizeof x); }
    static LANES_INLINE void store_int(int32_t* p, I x) { memcpy(p, &x, sizeof x); }

    // The sample words (frame_word) of the frames here and next where the lanes have a shortcut for
    // them, 1 then, else 0.
    static LANES_INLINE int32_t load_words(const VoiceBlock* block, I here, I next, I* here_words, I* next_words) {
        return words_shortcut(block, here, next, here_words, next_words);
    }
};

typedef L::F F;
typedef L::I I;

// The pan law's factors for the two 128-bit halves of a group, as the lanes hold left and right:
// left = own × L + cross × R in the even lanes, right = own × R + cross × L in the odd ones, the
// cross term taken from the frame's samples swapped.
struct PanFactors {
    F own_low, cross_low, own_high, cross_high;
};

// The factors of a pan that holds for the whole run of frames.
LANES_INLINE PanFactors steady_pan(float pan) {
    PanFactors p;
    p.own_low = p.own_high = L::pairs(clamp01(1.0f - pan), clamp01(1.0f + pan));
    p.cross_low = p.cross_high = L::pairs(clamp01(-pan), clamp01(pan));
    return p;
}

// clamp01 in lanes, its two tests in the same order.
LANES_INLINE F clamp01_lanes(F x) {
    return L::lower_to(L::splat(1.0f), L::raise_to(L::splat(0.0f), x));
}

// The factors of a pan that changes from frame to frame (one pan per frame). 1 − p is taken as
// 1 + (−p), which is the same float.
LANES_INLINE PanFactors gliding_pan(F pans) {
    F negate_left = L::pairs(-0.0f, 0.0f);
    F one = L::splat(1.0f);
    F low = L::flip_signs(L::low_pairs(pans), negate_left);   // −p, p
    F high = L::flip_signs(L::high_pairs(pans), negate_left);
    PanFactors p;
    p.own_low = clamp01_lanes(L::add(one, low));
    p.own_high = clamp01_lanes(L::add(one, high));
    p.cross_low = clamp01_lanes(low);
    p.cross_high = clamp01_lanes(high);
    return p;
}

// One 128-bit half of each lane group through add_frame's arithmetic: interpolate, scale, pan,
// add half of it to the mix with saturation. Where audible is 0 the mix stays as it was.
template <int32_t gliding>
LANES_INLINE I add_half(I here, I next, F f, F volume, F own, F cross, I audible, I mix) {
    F in = L::mul(L::add(L::mul(L::to_float(here), L::sub(L::splat(1.0f), f)), L::mul(L::to_float(next), f)),
                  volume);
    F panned = L::add(L::mul(own, in), L::mul(cross, L::swap_channels(in)));
    F old = L::to_float(mix);
    F out = L::add(old, L::mul(L::splat(0.5f), panned));
    if (gliding) out = L::select(audible, out, old);
    out = L::lower_to(L::splat(32767.0f), L::raise_to(L::splat(-32768.0f), out));
    return L::low16(L::truncate(out));
}

// The sample words (frame_word) of the frames here and next: by the lanes' shortcut where they
// have one for these frames, else frame by frame.
LANES_INLINE void sample_words(const VoiceBlock* block, I here, I next, I* here_words, I* next_words) {
    if (L::load_words(block, here, next, here_words, next_words)) return;
    alignas(sizeof(I)) int32_t here_frames[L::frames], next_frames[L::frames];
    int32_t here_out[L::frames], next_out[L::frames];
    L::store_int(here_frames, here);
    L::store_int(next_frames, next);
    // Unrolled, the words stay in registers on their way into the lanes.
#pragma GCC unroll 8
    for (int32_t k = 0; k < L::frames; k++) {
        here_out[k] = frame_word(block, here_frames[k]);
        next_out[k] = frame_word(block, next_frames[k]);
    }
    *here_words = L::set_int(here_out);
    *next_words = L::set_int(next_out);
}

// A group of frames at positions added into mix (two samples a frame): with each frame's volume
// and pan when gliding, else with the one volume and pan factors given.
template <int32_t gliding>
LANES_INLINE void add_group(const VoiceBlock* block, F position, F volume, F pans, const PanFactors& steady,
                            int16_t* mix) {
    // The frame under each position and the next, as frame_under and frame_after find them.
    int32_t last_frame = block->frame_count - 1;
    I here = L::select_int(L::as_int(L::at_least(position, L::splat((float)last_frame))), L::splat_int(last_frame),
                           L::truncate(position));
    here = L::and_int(L::as_int(L::greater(position, L::splat(0.0f))), here);
    F f = L::sub(position, L::to_float(here));
    I next = L::add_int(here, L::splat_int(1));
    I wraps = L::equal_int(next, L::splat_int(block->frame_count));
    next = block->looping ? L::andnot_int(wraps, next) : L::select_int(wraps, here, next);
    I here_words, next_words;
    sample_words(block, here, next, &here_words, &next_words);

    F volume_low = volume, volume_high = volume;
    I audible_low = L::splat_int(-1), audible_high = audible_low;
    PanFactors pan = steady;
    if (gliding) {
        volume_low = L::low_pairs(volume);
        volume_high = L::high_pairs(volume);
        audible_low = L::not_equal(volume_low, L::splat(0.0f));
        audible_high = L::not_equal(volume_high, L::splat(0.0f));
        pan = gliding_pan(pans);
    }
    // Heard at the group's gain, as add_frame takes it: after the audible test, before the samples.
    volume_low = L::mul(volume_low, L::splat(block->gain));
    volume_high = L::mul(volume_high, L::splat(block->gain));
    I old = L::load_mix(mix);
    I low = add_half<gliding>(L::low_halves(here_words), L::low_halves(next_words), L::low_pairs(f), volume_low,
                              pan.own_low, pan.cross_low, audible_low, L::low_halves(old));
    I high = add_half<gliding>(L::high_halves(here_words), L::high_halves(next_words), L::high_pairs(f),
                               volume_high, pan.own_high, pan.cross_high, audible_high, L::high_halves(old));
    L::store_mix(mix, L::pack(low, high));
}

// Whole groups of frames while frames last: each group's frames through the serial chains, then
// through the lanes, a run of equal steps with its positions computed in the lanes. Without
// gliding the volume and pan are the block's, at rest; a gliding run stops at the first group
// that starts at rest. A one-shot's end within a group: its last frames
// by add_frame, and 0 returned. *done counts the frames played.
template <int32_t gliding>
LANES_INLINE int32_t play_groups(VoiceBlock* block, int16_t* mix, int32_t frames, int32_t* done) {
    VoiceBlock voice = *block;   // a local copy, so that the chains stay in registers
    F rest_volume = L::splat(voice.volume);
    PanFactors rest_pan = steady_pan(voice.pan);
    int32_t playing = 1;
    int32_t i = 0;
    while (frames - i >= L::frames && (!gliding || !at_rest(&voice))) {
        float step = 0.0f;
        int32_t run = equal_steps(&voice, frames - i, &step) / L::frames * L::frames;
        if (run > 0) {
            F start = L::splat(voice.position);
            F steps = L::splat(step);
            F count = L::count_up();
            int32_t k = 0;
            for (; k < run && (!gliding || !at_rest(&voice)); k += L::frames) {
                F position = L::add(start, L::mul(count, steps));
                if (gliding) {
                    // Only the glides go frame by frame.
                    float volumes[L::frames], pans[L::frames];
#pragma GCC unroll 8
                    for (int32_t j = 0; j < L::frames; j++) {
                        glide_frame(&voice);
                        volumes[j] = voice.volume;
                        pans[j] = voice.pan;
                    }
                    add_group<1>(&voice, position, L::set(volumes), L::set(pans), rest_pan, mix + 2 * (i + k));
                } else {
                    add_group<0>(&voice, position, rest_volume, rest_volume, rest_pan, mix + 2 * (i + k));
                }
                count = L::add(count, L::splat((float)L::frames));
            }
            voice.position = voice.position + (float)k * step;
            i += k;
            continue;
        }
        float positions[L::frames], volumes[L::frames], pans[L::frames];
        int32_t k = 0;
#pragma GCC unroll 8
        for (; k < L::frames; k++) {
            if (gliding) {
                glide_frame(&voice);
                volumes[k] = voice.volume;
                pans[k] = voice.pan;
            }
            positions[k] = voice.position;
            if (!advance_frame(&voice)) break;
        }
        if (k < L::frames) {
            for (int32_t j = 0; j <= k; j++) {
                float volume = gliding ? volumes[j] : voice.volume;
                float pan = gliding ? pans[j] : voice.pan;
                if (volume != 0.0f) add_frame(&voice, positions[j], volume, pan, mix + 2 * (i + j));
            }
            i += k + 1;
            playing = 0;
            break;
        }
        if (gliding) {
            add_group<1>(&voice, L::set(positions), L::set(volumes), L::set(pans), rest_pan, mix + 2 * i);
        } else {
            add_group<0>(&voice, L::set(positions), rest_volume, rest_volume, rest_pan, mix + 2 * i);
        }
        i += L::frames;
    }
    *block = voice;
    *done = i;
    return playing;
}

// The whole block: while the volume or the pan glides, groups with each frame's values; once they
// rest, groups with constants, or for a silent voice only the advance (runs of equal steps at
// once); the last few frames one by one.
LANES_INLINE int32_t play_lanes(VoiceBlock* block, int16_t* mix, int32_t frames) {
    // Sounds of more than two channels are rare enough to take frame by frame.
    if (block->channels > 2) return play_frames(block, mix, frames);
    int32_t done = 0;
    if (!play_groups<1>(block, mix, frames, &done)) return 0;
    if (at_rest(block)) {
        if (!(block->volume != 0.0f)) {
            while (done < frames) {
                float step = 0.0f;
                int32_t run = equal_steps(block, frames - done, &step);
                if (run > 0) {
                    block->position = block->position + (float)run * step;
                    done += run;
                } else {
                    if (!advance_frame(block)) return 0;
                    done++;
                }
            }
            return 1;
        }
        int32_t more = 0;
        if (!play_groups<0>(block, mix + 2 * done, frames - done, &more)) return 0;
        done += more;
    }
    return play_frames(block, mix + 2 * done, frames - done);
}

}  // namespace
