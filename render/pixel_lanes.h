// The row loops in vector lanes, for one width: each file that includes it sets lane_bytes and the
// instruction set (a target pragma after its other includes, so that nothing shared is built for it).
// Written in the compiler's own vectors, for any processor; pixel_lanes_x86.h adds x86's own fill,
// streaming fill and integer blend, and each family its channel conversion.
// Every lane does the plain loop's float operations in the same order (no fused multiply-add, truncation
// toward zero), so a lane's pixel is the plain loop's pixel; the ragged end of a row runs the plain loop.
namespace {

constexpr int32_t count = lane_bytes / 4;

typedef uint32_t u32v __attribute__((vector_size(lane_bytes)));
typedef int32_t i32v __attribute__((vector_size(lane_bytes)));
typedef float f32v __attribute__((vector_size(lane_bytes)));

inline u32v load(const uint32_t* p) {
    u32v v;
    memcpy(&v, p, sizeof v);
    return v;
}

inline void store(uint32_t* p, u32v v) { memcpy(p, &v, sizeof v); }

inline f32v splat(float x) { return f32v{} + x; }

inline f32v channel(u32v pixels, int32_t shift) {
    return __builtin_convertvector((i32v)((pixels >> shift) & 0xffu), f32v);
}

// A blended channel truncated toward zero, its low 8 bits: the plain loop's (int32_t) cast. The values
// lie within 0 .. 511 (a channel times keep plus an addend, from an alpha clamped to 0 .. 1), which lets
// a family convert as its processor does it fastest; each family's lane file defines it after this one.
inline u32v channel_bits(f32v v);

inline u32v blend(u32v d, f32v keep, f32v r, f32v g, f32v b) {
    return (channel_bits(channel(d, 16) * keep + r) << 16) | (channel_bits(channel(d, 8) * keep + g) << 8) |
           channel_bits(channel(d, 0) * keep + b);
}

// The columns 0, 1, 2, ... of one vector, as floats.
inline f32v column_offsets() {
    f32v v;
    for (int32_t i = 0; i < count; i++) v[i] = (float)i;
    return v;
}

// count words from row on take colour, whole vectors four at a time.
void fill_lanes(uint32_t* row, int32_t n, uint32_t colour) {
    u32v c = u32v{} + colour;
    int32_t x = 0;
    for (; x + 4 * count <= n; x += 4 * count) {
        store(row + x, c);
        store(row + x + count, c);
        store(row + x + 2 * count, c);
        store(row + x + 3 * count, c);
    }
    for (; x + count <= n; x += count) store(row + x, c);
    for (; x < n; x++) row[x] = colour;
}

void blend_row(uint32_t* row, int32_t n, const BlendColour* c) {
    f32v keep = splat(c->keep), r = splat(c->r), g = splat(c->g), b = splat(c->b);
    int32_t x = 0;
    for (; x + 2 * count <= n; x += 2 * count) {
        u32v d0 = load(row + x), d1 = load(row + x + count);
        store(row + x, blend(d0, keep, r, g, b));
        store(row + x + count, blend(d1, keep, r, g, b));
    }
    for (; x + count <= n; x += count) store(row + x, blend(load(row + x), keep, r, g, b));
    plain_blend(row + x, n - x, c);
}

// A row's last vector reaches past the span (not past the row) with its lanes beyond end switched off:
// a small shape's rows are mostly shorter than a few vectors.
void rotated(uint32_t* row, int32_t first, int32_t end, const RotatedRow* rr) {
    f32v p0x = splat(rr->p0x), u1x = splat(rr->u1x), u3x = splat(rr->u3x);
    f32v a_row = splat(rr->a_row), b_row = splat(rr->b_row), len1 = splat(rr->len1), len3 = splat(rr->len3);
    f32v zero = f32v{};
    f32v keep = splat(rr->translucent.keep), r = splat(rr->translucent.r), g = splat(rr->translucent.g),
         b = splat(rr->translucent.b);
    u32v colour = u32v{} + rr->colour;
    f32v offsets = column_offsets();
    i32v lane = __builtin_convertvector(offsets, i32v), end_v = i32v{} + end;
    int32_t x = first;
    for (; x < end && x + count <= rr->row_width; x += count) {
        f32v fx = (splat((float)x) + offsets) - p0x;
        f32v a = u1x * fx + a_row;
        f32v bb = u3x * fx + b_row;
        u32v inside = (u32v)((a >= zero) & (a <= len1) & (bb >= zero) & (bb <= len3) & ((i32v{} + x) + lane < end_v));
        u32v d = load(row + x);
        u32v drawn = rr->blend ? blend(d, keep, r, g, b) : colour;
        store(row + x, (d & ~inside) | (drawn & inside));
    }
    plain_rotated(row, x, end, rr);
}

void image(uint32_t* row, const uint32_t* source, int32_t n, float k) {
    f32v kv = splat(k), one = splat(1.0f);
    int32_t x = 0;
    for (; x + count <= n; x += count) {
        u32v s = load(source + x);
        f32v a = __builtin_convertvector((i32v)(s >> 24), f32v) * kv;
        f32v keep = one - a;
        store(row + x, blend(load(row + x), keep, channel(s, 16) * a, channel(s, 8) * a, channel(s, 0) * a));
    }
    plain_image(row + x, source + x, n - x, k);
}

}  // namespace
