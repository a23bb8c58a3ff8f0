// The x86 parts of the row loops, after pixel_lanes.h in each x86 lane file: the channel conversion, the
// string fill for long rows, the streaming stores, and the integer blend in sixteen-bit lanes.
namespace {

// One conversion instruction truncates toward zero.
inline u32v channel_bits(f32v v) { return (u32v)__builtin_convertvector(v, i32v) & 0xffu; }

void fill(uint32_t* row, int32_t n, uint32_t colour) {
    if (n >= 1024) {
        size_t words = (size_t)n;
        __asm__ volatile("rep stosl" : "+D"(row), "+c"(words) : "a"(colour) : "memory");
        return;
    }
    fill_lanes(row, n, colour);
}

// The same words written past the caches, as memset does for a buffer larger than they are: the
// fill does not read the lines it replaces.
void stream_fill(uint32_t* row, int32_t n, uint32_t colour) {
    int32_t x = 0;
    for (; x < n && ((uintptr_t)(row + x) & (lane_bytes - 1)) != 0; x++) row[x] = colour;
    if constexpr (lane_bytes == 64) {
        __m512i c = _mm512_set1_epi32((int32_t)colour);
        for (; x + count <= n; x += count) _mm512_stream_si512((__m512i*)(row + x), c);
    } else if constexpr (lane_bytes == 32) {
        __m256i c = _mm256_set1_epi32((int32_t)colour);
        for (; x + count <= n; x += count) _mm256_stream_si256((__m256i*)(row + x), c);
    } else {
        __m128i c = _mm_set1_epi32((int32_t)colour);
        for (; x + count <= n; x += count) _mm_stream_si128((__m128i*)(row + x), c);
    }
    _mm_sfence();
    for (; x < n; x++) row[x] = colour;
}

// Sixteen-bit lanes: each byte d unpacked to d << 8, its high product with the factor, the addend, >> 8,
// packed back. Unpacking and packing both work within 128-bit blocks, so the order is kept.
void blend_fixed(uint32_t* row, int32_t n, const FixedBlend* f) {
    uint64_t factor = 0, addend = 0;
    for (int32_t i = 0; i < 4; i++) {
        factor |= (uint64_t)f->factor[i] << (16 * i);
        addend |= (uint64_t)f->addend[i] << (16 * i);
    }
    int32_t x = 0;
    if constexpr (lane_bytes == 64) {
        __m512i k = _mm512_set1_epi64((int64_t)factor), a = _mm512_set1_epi64((int64_t)addend), z = _mm512_setzero_si512();
        for (; x + count <= n; x += count) {
            __m512i d = _mm512_loadu_si512((const void*)(row + x));
            __m512i lo = _mm512_srli_epi16(_mm512_add_epi16(_mm512_mulhi_epu16(_mm512_unpacklo_epi8(z, d), k), a), 8);
            __m512i hi = _mm512_srli_epi16(_mm512_add_epi16(_mm512_mulhi_epu16(_mm512_unpackhi_epi8(z, d), k), a), 8);
            _mm512_storeu_si512((void*)(row + x), _mm512_packus_epi16(lo, hi));
        }
    } else if constexpr (lane_bytes == 32) {
        __m256i k = _mm256_set1_epi64x((int64_t)factor), a = _mm256_set1_epi64x((int64_t)addend), z = _mm256_setzero_si256();
        for (; x + count <= n; x += count) {
            __m256i d = _mm256_loadu_si256((const __m256i*)(row + x));
            __m256i lo = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mulhi_epu16(_mm256_unpacklo_epi8(z, d), k), a), 8);
            __m256i hi = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mulhi_epu16(_mm256_unpackhi_epi8(z, d), k), a), 8);
            _mm256_storeu_si256((__m256i*)(row + x), _mm256_packus_epi16(lo, hi));
        }
    } else {
        __m128i k = _mm_set1_epi64x((int64_t)factor), a = _mm_set1_epi64x((int64_t)addend), z = _mm_setzero_si128();
        for (; x + count <= n; x += count) {
            __m128i d = _mm_loadu_si128((const __m128i*)(row + x));
            __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mulhi_epu16(_mm_unpacklo_epi8(z, d), k), a), 8);
            __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mulhi_epu16(_mm_unpackhi_epi8(z, d), k), a), 8);
            _mm_storeu_si128((__m128i*)(row + x), _mm_packus_epi16(lo, hi));
        }
    }
    plain_blend_fixed(row + x, n - x, f);
}

}  // namespace
