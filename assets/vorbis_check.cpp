// Checking an Ogg Vorbis payload before the decoder sees it: its pages, its three header packets
// and what a decode of it may cost.
//
// The decoder trusts the counts and sizes in the headers: it allocates from them, loops over them
// and indexes with them. Every field it reads is read here first, with the same bit order and the
// same rules, and the file is refused unless each one lies within its packet and within the
// format's limits, so the decoder never takes one of its own error paths half-way through a setup.
#include "assets/assets.h"

#include <limits.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

// A page header is 27 bytes and then its segment table; a lacing value below 255 ends a packet.
constexpr uint32_t ogg_page_header_bytes = 27;
constexpr uint8_t ogg_flag_continued = 1;
constexpr uint8_t ogg_flag_first = 2;
constexpr uint8_t ogg_flag_last = 4;

// The packet types of the three headers, each followed by the word "vorbis".
constexpr uint8_t vorbis_identification = 1;
constexpr uint8_t vorbis_comments = 3;
constexpr uint8_t vorbis_setup = 5;
constexpr uint32_t vorbis_identification_bytes = 30;

// What the codebooks of one setup may hold: entries per book, entries of all books, values of all
// books (entries times dimensions), and entries of the books that classify residues, counted once
// per residue (the decoder makes a table per entry for each). An encoder writes at most about
// 11,000 entries and 63,000 values in all, in books of up to 6,561 entries; these limits are many
// times that and keep a setup's work and memory small.
constexpr uint32_t max_codebook_entries = 1u << 16;
constexpr uint64_t max_setup_entries = 1u << 18;
constexpr uint64_t max_setup_values = 1u << 20;
constexpr uint64_t max_classifying_entries = 1u << 16;
// Comments are text for people; more than this many is not a sound file.
constexpr uint32_t max_comment_count = 1u << 16;
// A codeword may be 1 to 31 bits long (32 is refused); an unused entry has no length.
constexpr int32_t max_codeword_length = 31;
// The decoder looks a codeword up entry by entry in a book of this many entries or fewer that it
// keeps whole (ordered, not sparse, or sparse with at least a quarter of its entries used), and
// there it masks with (1 << length) - 1 in a signed int: a 31-bit codeword overflows it.
constexpr uint32_t max_searched_book_entries = 8;
constexpr int32_t max_searched_codeword_length = 30;
// The floor-1 point list: 2 fixed points and up to 31 partitions of up to 8 points each.
constexpr int32_t max_floor_points = 31 * 8 + 2;

// ---------------------------------------------------------------------------
// Pages and packets

// The walk over the pages. Packets are read in place, byte by byte, across segment and page
// boundaries, as the decoder reads them.
struct OggWalk {
    const uint8_t* bytes;
    uint32_t length;
    uint32_t page_at;        // start of the current page
    uint32_t body_at;        // next unread body byte of the current page
    uint32_t segment_count;  // segments of the current page
    uint32_t next_segment;   // next unread lacing value; == segment_count when the page is used up
    int32_t page_count;
    int32_t ended;           // no further page: the rest (if any) is not a page
    int32_t last_seen;       // a page marked as the stream's last has been read
    char* error;
    size_t error_capacity;
    int32_t failed;          // error holds why
};

static int32_t walk_fails(OggWalk* walk, const char* format, ...) {
    if (walk->failed) return 0;
    walk->failed = 1;
    if (walk->error && walk->error_capacity > 0) {
        va_list arguments;
        va_start(arguments, format);
        vsnprintf(walk->error, walk->error_capacity, format, arguments);
        va_end(arguments);
    }
    return 0;
}

// Reads the page header at page_at. A page that starts with the capture pattern must lie whole
// within the payload; anything else there ends the stream (the decoder stops at it too).
static int32_t open_page(OggWalk* walk) {
    uint32_t at = walk->page_at;
    if (walk->length - at < 4 || memcmp(walk->bytes + at, "OggS", 4) != 0) {
        walk->ended = 1;
        return 1;
    }
    if (walk->length - at < ogg_page_header_bytes) return walk_fails(walk, "a page header is cut off");
    const uint8_t* page = walk->bytes + at;
    if (page[4] != 0) return walk_fails(walk, "page %d has stream structure version %d", walk->page_count, page[4]);
    uint32_t segments = page[26];
    // A page without segments would make the decoder reuse the previous page's lacing values.
    if (segments == 0) return walk_fails(walk, "page %d has no segments", walk->page_count);
    if (walk->length - at - ogg_page_header_bytes < segments) {
        return walk_fails(walk, "the segment table of page %d is cut off", walk->page_count);
    }
    // The decoder cuts the last packet of the last page to the length its position gives, and a
    // packet decoded after that one would overlap a block of negative length: the last page ends
    // the stream, with a whole packet.
    if (walk->last_seen) return walk_fails(walk, "page %d follows the last page", walk->page_count);
    if (page[5] & ogg_flag_last) {
        if (page[ogg_page_header_bytes + segments - 1] == 255) {
            return walk_fails(walk, "the last page ends inside a packet");
        }
        walk->last_seen = 1;
    }
    uint64_t body = 0;
    for (uint32_t s = 0; s < segments; s++) body += page[ogg_page_header_bytes + s];
    if ((uint64_t)at + ogg_page_header_bytes + segments + body > walk->length) {
        return walk_fails(walk, "page %d runs past the end", walk->page_count);
    }
    walk->segment_count = segments;
    walk->next_segment = 0;
    walk->body_at = at + ogg_page_header_bytes + segments;
    walk->page_count++;
    return 1;
}

static uint8_t page_flags(const OggWalk* walk) { return walk->bytes[walk->page_at + 5]; }

static uint32_t lacing(const OggWalk* walk, uint32_t segment) {
    return walk->bytes[walk->page_at + ogg_page_header_bytes + segment];
}

// Moves to the next page once the current one is used up.
static int32_t next_page(OggWalk* walk) {
    uint32_t end = walk->body_at;
    for (uint32_t s = walk->next_segment; s < walk->segment_count; s++) end += lacing(walk, s);
    walk->page_at = end;
    return open_page(walk);
}

// One packet being read: the bytes left in its current segment, and whether that segment is its last.
struct PacketReader {
    OggWalk* walk;
    uint32_t segment_left;
    int32_t last_segment;
};

// Takes the next segment of the packet, on the next page if need be (which must say it continues
// a packet). Returns 0 at the end of the packet or of the stream, or on a fault.
static int32_t next_packet_segment(PacketReader* packet) {
    OggWalk* walk = packet->walk;
    if (packet->last_segment || walk->failed) return 0;
    if (walk->next_segment == walk->segment_count) {
        if (!next_page(walk) || walk->ended) return 0;
        if (!(page_flags(walk) & ogg_flag_continued)) {
            return walk_fails(walk, "page %d does not continue the packet before it", walk->page_count - 1);
        }
    }
    uint32_t size = lacing(walk, walk->next_segment++);
    packet->segment_left = size;
    packet->last_segment = size < 255;
    return 1;
}

// Starts the next packet. Returns 0 at the end of the stream or on a fault. A packet that starts a
// page must not be marked as continuing one.
static int32_t begin_packet(OggWalk* walk, PacketReader* packet) {
    packet->walk = walk;
    packet->segment_left = 0;
    packet->last_segment = 0;
    if (walk->ended || walk->failed) return 0;
    if (walk->next_segment == walk->segment_count) {
        if (!next_page(walk) || walk->ended) return 0;
        if (page_flags(walk) & ogg_flag_continued) {
            return walk_fails(walk, "page %d continues a packet that never began", walk->page_count - 1);
        }
    }
    return next_packet_segment(packet);
}

// The next byte of the packet, or -1 at its end.
static int32_t packet_byte(PacketReader* packet) {
    while (packet->segment_left == 0) {
        if (!next_packet_segment(packet)) return -1;
    }
    packet->segment_left--;
    return packet->walk->bytes[packet->walk->body_at++];
}

// Bytes of the packet still unread, without moving on.
static uint64_t packet_bytes_left(const PacketReader* packet) {
    PacketReader copy = *packet;
    OggWalk walk = *packet->walk;
    walk.error = nullptr;
    copy.walk = &walk;
    uint64_t left = copy.segment_left;
    while (next_packet_segment(&copy)) left += copy.segment_left;
    return left;
}

// Reads the rest of the packet; 0 when the stream is faulty there.
static int32_t finish_packet(PacketReader* packet) {
    OggWalk* walk = packet->walk;
    walk->body_at += packet->segment_left;
    packet->segment_left = 0;
    while (next_packet_segment(packet)) {
        walk->body_at += packet->segment_left;
        packet->segment_left = 0;
    }
    return !walk->failed;
}

static int32_t packet_u32(PacketReader* packet, uint32_t* value) {
    *value = 0;
    for (int32_t i = 0; i < 4; i++) {
        int32_t byte = packet_byte(packet);
        if (byte < 0) return 0;
        *value |= (uint32_t)byte << (8 * i);
    }
    return 1;
}

// A header packet starts with its type and the word "vorbis".
static int32_t read_header_start(PacketReader* packet, uint8_t type) {
    if (packet_byte(packet) != type) return 0;
    for (int32_t i = 0; i < 6; i++) {
        if (packet_byte(packet) != "vorbis"[i]) return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// The setup header's bits: least significant bit first, never past the packet.

struct BitReader {
    PacketReader* packet;
    uint32_t byte;
    int32_t bits_left;   // unread bits of byte
    int32_t overrun;
};

static uint32_t read_bits(BitReader* reader, int32_t count) {
    uint32_t value = 0;
    for (int32_t i = 0; i < count && !reader->overrun; i++) {
        if (reader->bits_left == 0) {
            int32_t next = packet_byte(reader->packet);
            if (next < 0) {
                reader->overrun = 1;
                return 0;
            }
            reader->byte = (uint32_t)next;
            reader->bits_left = 8;
        }
        value |= (reader->byte & 1) << i;
        reader->byte >>= 1;
        reader->bits_left--;
    }
    return reader->overrun ? 0 : value;
}

// Bits needed to write value: 0 for 0, 1 for 1, 2 for 2 and 3, ...
static int32_t bit_length(int32_t value) {
    int32_t bits = 0;
    while (value > 0) {
        bits++;
        value >>= 1;
    }
    return bits;
}

// Codeword assignment in the decoder's way: each length takes the lowest free leaf of the code
// tree at that depth or, splitting, the nearest shallower one. A length with no free leaf left
// means an overfull tree, which the decoder refuses half-way through its setup.
struct CodeTree {
    uint32_t available[32];
    int32_t first_seen;
};

static int32_t add_codeword(CodeTree* tree, int32_t length) {
    if (!tree->first_seen) {
        tree->first_seen = 1;
        for (int32_t i = 1; i <= length; i++) tree->available[i] = 1u << (32 - i);
        return 1;
    }
    int32_t z = length;
    while (z > 0 && !tree->available[z]) z--;
    if (z == 0) return 0;
    uint32_t leaf = tree->available[z];
    tree->available[z] = 0;
    for (int32_t y = length; y > z; y--) tree->available[y] = leaf + (1u << (32 - y));
    return 1;
}

// The number of values per dimension of a lattice codebook, computed as the decoder computes it
// (in float, so both agree on the edge cases); -1 when none fits, and also when the decoder's
// powers of it would not fit the int it converts them to.
static int32_t lattice_values(int32_t entries, int32_t dimensions) {
    int32_t r = (int32_t)floor(exp((float)log((float)entries) / dimensions));
    if (pow((float)r + 1, dimensions) > INT32_MAX) return -1;
    if ((int32_t)floor(pow((float)r + 1, dimensions)) <= entries) ++r;
    if (pow((float)r + 1, dimensions) <= entries) return -1;
    if ((int32_t)floor(pow((float)r, dimensions)) > entries) return -1;
    return r;
}

struct CodebookFacts {
    int32_t entries;
    int32_t dimensions;
    int32_t vector;   // has a value lookup, so it may code residue vectors
};

// What the books read so far add up to.
struct SetupTotals {
    uint64_t entries;
    uint64_t values;
    uint64_t classifying_entries;
};

static int32_t check_codebook(BitReader* bits, int32_t index, CodebookFacts* book, SetupTotals* totals, char* error,
                              size_t capacity) {
    if (read_bits(bits, 8) != 0x42 || read_bits(bits, 8) != 0x43 || read_bits(bits, 8) != 0x56) {
        return refuse(error, capacity, "codebook %d has no sync pattern", index);
    }
    int32_t dimensions = (int32_t)read_bits(bits, 16);
    uint32_t entries = read_bits(bits, 24);
    int32_t ordered = (int32_t)read_bits(bits, 1);
    int32_t sparse = ordered ? 0 : (int32_t)read_bits(bits, 1);
    if (bits->overrun) return refuse(error, capacity, "codebook %d is cut off", index);
    if (entries == 0 || dimensions == 0) return refuse(error, capacity, "codebook %d is empty", index);
    totals->entries += entries;
    totals->values += (uint64_t)entries * (uint64_t)dimensions;
    if (entries > max_codebook_entries || totals->entries > max_setup_entries || totals->values > max_setup_values) {
        return refuse(error, capacity, "codebook %d has %u entries of %d dimensions, more than a sound needs",
                      index, (unsigned)entries, dimensions);
    }
    CodeTree tree = {};
    int32_t longest = 0;
    uint32_t used = 0;
    if (ordered) {
        uint32_t entry = 0;
        int32_t length = (int32_t)read_bits(bits, 5) + 1;
        while (entry < entries) {
            uint32_t run = read_bits(bits, bit_length((int32_t)(entries - entry)));
            if (bits->overrun) return refuse(error, capacity, "codebook %d is cut off", index);
            if (length > max_codeword_length || entry + run > entries) {
                return refuse(error, capacity, "codebook %d has bad codeword lengths", index);
            }
            for (uint32_t i = 0; i < run; i++) {
                if (!add_codeword(&tree, length)) return refuse(error, capacity, "codebook %d is overfull", index);
            }
            if (run > 0) longest = length;
            used += run;
            entry += run;
            length++;
        }
    } else {
        for (uint32_t entry = 0; entry < entries; entry++) {
            if (sparse && !read_bits(bits, 1)) continue;
            int32_t length = (int32_t)read_bits(bits, 5) + 1;
            if (bits->overrun) return refuse(error, capacity, "codebook %d is cut off", index);
            if (length > max_codeword_length) return refuse(error, capacity, "codebook %d has a 32-bit codeword", index);
            if (!add_codeword(&tree, length)) return refuse(error, capacity, "codebook %d is overfull", index);
            if (length > longest) longest = length;
            used++;
        }
    }
    int32_t kept_whole = !sparse || used >= entries / 4;
    if (entries <= max_searched_book_entries && kept_whole && longest > max_searched_codeword_length) {
        return refuse(error, capacity, "codebook %d has %u entries and a %d-bit codeword", index, (unsigned)entries,
                      longest);
    }
    int32_t lookup = (int32_t)read_bits(bits, 4);
    if (lookup > 2) return refuse(error, capacity, "codebook %d has lookup type %d", index, lookup);
    if (lookup > 0) {
        read_bits(bits, 32);   // minimum value
        read_bits(bits, 32);   // delta value
        int32_t value_bits = (int32_t)read_bits(bits, 4) + 1;
        read_bits(bits, 1);    // sequence flag
        int64_t values = lookup == 1 ? lattice_values((int32_t)entries, dimensions) : (int64_t)entries * dimensions;
        if (values <= 0) return refuse(error, capacity, "codebook %d has no lattice", index);
        // The decoder expands a lattice into every dimension: the stride must stay in 32 bits.
        uint32_t stride = 1;
        for (int32_t k = 0; k + 1 < dimensions; k++) {
            if (stride > UINT_MAX / (uint32_t)values) {
                return refuse(error, capacity, "codebook %d has a lattice too large", index);
            }
            stride *= (uint32_t)values;
        }
        for (int64_t v = 0; v < values && !bits->overrun; v++) read_bits(bits, value_bits);
    }
    if (bits->overrun) return refuse(error, capacity, "codebook %d is cut off", index);
    book->entries = (int32_t)entries;
    book->dimensions = dimensions;
    book->vector = lookup > 0;
    return 1;
}

static int32_t check_floor(BitReader* bits, int32_t index, int32_t codebook_count, char* error, size_t capacity) {
    uint32_t type = read_bits(bits, 16);
    // Floor type 0 is not supported by the decoder.
    if (type != 1) return refuse(error, capacity, "floor %d is of type %u", index, (unsigned)type);
    int32_t partitions = (int32_t)read_bits(bits, 5);
    int32_t partition_class[31];
    int32_t max_class = -1;
    for (int32_t j = 0; j < partitions; j++) {
        partition_class[j] = (int32_t)read_bits(bits, 4);
        if (partition_class[j] > max_class) max_class = partition_class[j];
    }
    int32_t class_dimensions[16];
    for (int32_t j = 0; j <= max_class; j++) {
        class_dimensions[j] = (int32_t)read_bits(bits, 3) + 1;
        int32_t subclasses = (int32_t)read_bits(bits, 2);
        if (subclasses && (int32_t)read_bits(bits, 8) >= codebook_count) {
            return refuse(error, capacity, "floor %d names a codebook that does not exist", index);
        }
        for (int32_t k = 0; k < (1 << subclasses); k++) {
            if ((int32_t)read_bits(bits, 8) - 1 >= codebook_count) {
                return refuse(error, capacity, "floor %d names a codebook that does not exist", index);
            }
        }
    }
    read_bits(bits, 2);   // multiplier
    int32_t range_bits = (int32_t)read_bits(bits, 4);
    uint32_t points[max_floor_points];
    int32_t point_count = 2;
    points[0] = 0;
    points[1] = 1u << range_bits;
    for (int32_t j = 0; j < partitions; j++) {
        for (int32_t k = 0; k < class_dimensions[partition_class[j]]; k++) {
            points[point_count++] = read_bits(bits, range_bits);
        }
    }
    if (bits->overrun) return refuse(error, capacity, "floor %d is cut off", index);
    for (int32_t a = 0; a < point_count; a++) {
        for (int32_t b = a + 1; b < point_count; b++) {
            if (points[a] == points[b]) return refuse(error, capacity, "floor %d has two points at one place", index);
        }
    }
    return 1;
}

static int32_t check_residue(BitReader* bits, int32_t index, const CodebookFacts* books, int32_t codebook_count,
                             SetupTotals* totals, char* error, size_t capacity) {
    uint32_t type = read_bits(bits, 16);
    if (type > 2) return refuse(error, capacity, "residue %d is of type %u", index, (unsigned)type);
    uint32_t begin = read_bits(bits, 24);
    uint32_t end = read_bits(bits, 24);
    read_bits(bits, 24);   // partition size - 1
    int32_t classifications = (int32_t)read_bits(bits, 6) + 1;
    int32_t classbook = (int32_t)read_bits(bits, 8);
    if (bits->overrun) return refuse(error, capacity, "residue %d is cut off", index);
    if (end < begin) return refuse(error, capacity, "residue %d ends before it begins", index);
    if (classbook >= codebook_count) return refuse(error, capacity, "residue %d names a codebook that does not exist", index);
    totals->classifying_entries += (uint64_t)books[classbook].entries;
    if (totals->classifying_entries > max_classifying_entries) {
        return refuse(error, capacity, "residue %d classifies with more entries than a sound needs", index);
    }
    int32_t cascade[64];
    for (int32_t j = 0; j < classifications; j++) {
        int32_t low = (int32_t)read_bits(bits, 3);
        int32_t high = read_bits(bits, 1) ? (int32_t)read_bits(bits, 5) : 0;
        cascade[j] = high * 8 + low;
    }
    for (int32_t j = 0; j < classifications; j++) {
        for (int32_t k = 0; k < 8; k++) {
            if (!(cascade[j] & (1 << k))) continue;
            int32_t book = (int32_t)read_bits(bits, 8);
            if (book >= codebook_count) return refuse(error, capacity, "residue %d names a codebook that does not exist", index);
            // Residue values are vectors: a book without a value lookup cannot code them.
            if (!books[book].vector) return refuse(error, capacity, "residue %d uses a scalar codebook", index);
        }
    }
    if (bits->overrun) return refuse(error, capacity, "residue %d is cut off", index);
    return 1;
}

static int32_t check_mapping(BitReader* bits, int32_t index, int32_t channels, int32_t floor_count,
                             int32_t residue_count, char* error, size_t capacity) {
    if (read_bits(bits, 16) != 0) return refuse(error, capacity, "mapping %d is not of type 0", index);
    int32_t submaps = read_bits(bits, 1) ? (int32_t)read_bits(bits, 4) + 1 : 1;
    if (read_bits(bits, 1)) {
        int32_t steps = (int32_t)read_bits(bits, 8) + 1;
        if (steps > channels) return refuse(error, capacity, "mapping %d couples more channels than there are", index);
        int32_t channel_bits = bit_length(channels - 1);
        for (int32_t k = 0; k < steps; k++) {
            int32_t magnitude = (int32_t)read_bits(bits, channel_bits);
            int32_t angle = (int32_t)read_bits(bits, channel_bits);
            if (magnitude >= channels || angle >= channels || magnitude == angle) {
                return refuse(error, capacity, "mapping %d couples channels wrongly", index);
            }
        }
    }
    if (read_bits(bits, 2) != 0) return refuse(error, capacity, "mapping %d sets reserved bits", index);
    if (submaps > 1) {
        for (int32_t c = 0; c < channels; c++) {
            if ((int32_t)read_bits(bits, 4) >= submaps) return refuse(error, capacity, "mapping %d has a bad multiplex", index);
        }
    }
    for (int32_t j = 0; j < submaps; j++) {
        read_bits(bits, 8);   // unused time configuration
        int32_t floor = (int32_t)read_bits(bits, 8);
        int32_t residue = (int32_t)read_bits(bits, 8);
        if (floor >= floor_count || residue >= residue_count) {
            return refuse(error, capacity, "mapping %d names a floor or residue that does not exist", index);
        }
    }
    if (bits->overrun) return refuse(error, capacity, "mapping %d is cut off", index);
    return 1;
}

// The setup's modes as the sound packets name them: whether each codes a long block.
struct VorbisModes {
    int32_t count;
    uint8_t long_block[64];
};

static int32_t check_setup(PacketReader* packet, int32_t channels, VorbisModes* modes, char* error, size_t capacity) {
    BitReader bits = {packet, 0, 0, 0};
    int32_t codebook_count = (int32_t)read_bits(&bits, 8) + 1;
    CodebookFacts books[256];
    SetupTotals totals = {};
    for (int32_t i = 0; i < codebook_count; i++) {
        if (!check_codebook(&bits, i, &books[i], &totals, error, capacity)) return 0;
    }
    int32_t time_count = (int32_t)read_bits(&bits, 6) + 1;
    for (int32_t i = 0; i < time_count; i++) {
        if (read_bits(&bits, 16) != 0) return refuse(error, capacity, "the setup has a time transform");
    }
    int32_t floor_count = (int32_t)read_bits(&bits, 6) + 1;
    for (int32_t i = 0; i < floor_count; i++) {
        if (!check_floor(&bits, i, codebook_count, error, capacity)) return 0;
    }
    int32_t residue_count = (int32_t)read_bits(&bits, 6) + 1;
    for (int32_t i = 0; i < residue_count; i++) {
        if (!check_residue(&bits, i, books, codebook_count, &totals, error, capacity)) return 0;
    }
    int32_t mapping_count = (int32_t)read_bits(&bits, 6) + 1;
    for (int32_t i = 0; i < mapping_count; i++) {
        if (!check_mapping(&bits, i, channels, floor_count, residue_count, error, capacity)) return 0;
    }
    modes->count = (int32_t)read_bits(&bits, 6) + 1;
    for (int32_t i = 0; i < modes->count; i++) {
        modes->long_block[i] = (uint8_t)read_bits(&bits, 1);
        uint32_t window = read_bits(&bits, 16);
        uint32_t transform = read_bits(&bits, 16);
        int32_t mapping = (int32_t)read_bits(&bits, 8);
        if (window != 0 || transform != 0 || mapping >= mapping_count) {
            return refuse(error, capacity, "mode %d is not one the format knows", i);
        }
    }
    if (bits.overrun) return refuse(error, capacity, "the setup header is cut off");
    return 1;
}

// ---------------------------------------------------------------------------
// The three headers

static int32_t check_identification(const uint8_t* packet, OggVorbisLayout* out, char* error, size_t capacity) {
    if (packet[0] != vorbis_identification || memcmp(packet + 1, "vorbis", 6) != 0) {
        return refuse(error, capacity, "no Vorbis identification header");
    }
    if (read_le32(packet + 7) != 0) return refuse(error, capacity, "Vorbis version %u", (unsigned)read_le32(packet + 7));
    int32_t channels = packet[11];
    if (channels != 1 && channels != 2) return refuse(error, capacity, "%d channels, not 1 or 2", channels);
    uint32_t rate = read_le32(packet + 12);
    if (rate == 0 || rate > (uint32_t)INT32_MAX) return refuse(error, capacity, "a sample rate of %u", (unsigned)rate);
    int32_t short_log = packet[28] & 15;
    int32_t long_log = packet[28] >> 4;
    if (short_log < 6 || long_log > 13 || short_log > long_log) {
        return refuse(error, capacity, "block sizes 2^%d and 2^%d", short_log, long_log);
    }
    if (!(packet[29] & 1)) return refuse(error, capacity, "the identification header has no framing bit");
    out->channels = channels;
    out->sample_rate = (int32_t)rate;
    out->short_block = 1 << short_log;
    out->long_block = 1 << long_log;
    return 1;
}

// ---------------------------------------------------------------------------
// What the sound packets decode to

// The frames one sound packet gives, read from its first bits as the decoder reads them (bits past
// the packet's end read as 0): a packet whose type bit is set is skipped (0); one that names a mode
// that does not exist ends the decode (-1); otherwise the frames from where its window starts to
// overlap the previous block to where the next block starts to overlap it. Each packet's own
// flags say how its long block meets its neighbours, so summed over a stream these come to what
// the decoder gives, at most: it gives nothing for the first packet and may cut the last one.
static int32_t packet_frames(PacketReader* packet, const OggVorbisLayout* layout, const VorbisModes* modes) {
    BitReader bits = {packet, 0, 0, 0};
    if (read_bits(&bits, 1)) return 0;
    int32_t mode = (int32_t)read_bits(&bits, bit_length(modes->count - 1));
    if (mode >= modes->count) return -1;
    int32_t short_block = layout->short_block;
    if (!modes->long_block[mode]) return short_block / 2;
    int32_t n = layout->long_block;
    int32_t previous_long = (int32_t)read_bits(&bits, 1);
    int32_t next_long = (int32_t)read_bits(&bits, 1);
    int32_t left = previous_long ? 0 : (n - short_block) >> 2;
    int32_t right = next_long ? n >> 1 : (n * 3 - short_block) >> 2;
    return right - left;
}

// Vendor text, a count of comments, each a length and text, then the framing bit: every length
// and the count within the packet (measured once: the packet may be long).
static int32_t check_comments(PacketReader* packet, char* error, size_t capacity) {
    uint64_t left = packet_bytes_left(packet);
    uint32_t vendor = 0;
    if (left < 4 || !packet_u32(packet, &vendor)) return refuse(error, capacity, "the comment header is cut off");
    left -= 4;
    if (vendor > left) return refuse(error, capacity, "the vendor text runs past its packet");
    for (uint32_t i = 0; i < vendor; i++) packet_byte(packet);
    left -= vendor;
    uint32_t count = 0;
    if (left < 4 || !packet_u32(packet, &count)) return refuse(error, capacity, "the comment header is cut off");
    left -= 4;
    if (count > max_comment_count || count > left / 4) {
        return refuse(error, capacity, "%u comments do not fit in their packet", (unsigned)count);
    }
    for (uint32_t c = 0; c < count; c++) {
        uint32_t length = 0;
        if (left < 4 || !packet_u32(packet, &length)) return refuse(error, capacity, "the comment header is cut off");
        left -= 4;
        if (length > left) return refuse(error, capacity, "comment %u runs past its packet", (unsigned)c);
        for (uint32_t i = 0; i < length; i++) packet_byte(packet);
        left -= length;
    }
    int32_t framing = packet_byte(packet);
    if (framing < 0 || !(framing & 1)) return refuse(error, capacity, "the comment header has no framing bit");
    return 1;
}

int32_t check_ogg_vorbis(const uint8_t* payload, uint32_t length, OggVorbisLayout* out, char* error,
                         size_t error_capacity) {
    memset(out, 0, sizeof *out);
    if (!payload || length < ogg_page_header_bytes) return refuse(error, error_capacity, "too short for an Ogg file");
    OggWalk walk = {payload, length, 0, 0, 0, 0, 0, 0, 0, error, error_capacity, 0};
    if (!open_page(&walk)) return 0;
    if (walk.ended) return refuse(error, error_capacity, "not an Ogg file");
    // The identification header is alone on the first page, one segment of 30 bytes.
    uint8_t first_flags = page_flags(&walk);
    if (!(first_flags & ogg_flag_first) || (first_flags & (ogg_flag_last | ogg_flag_continued)) ||
        walk.segment_count != 1 || lacing(&walk, 0) != vorbis_identification_bytes) {
        return refuse(error, error_capacity, "the first page is not a Vorbis identification page");
    }
    if (!check_identification(payload + walk.body_at, out, error, error_capacity)) return 0;
    walk.body_at += vorbis_identification_bytes;
    walk.next_segment = 1;

    // The comment header starts the second page; the setup header follows it.
    PacketReader packet;
    if (!begin_packet(&walk, &packet) || !read_header_start(&packet, vorbis_comments)) {
        return walk.failed ? 0 : refuse(error, error_capacity, "no Vorbis comment header");
    }
    if (!check_comments(&packet, error, error_capacity)) return 0;
    if (!finish_packet(&packet)) return 0;
    if (!begin_packet(&walk, &packet) || !read_header_start(&packet, vorbis_setup)) {
        return walk.failed ? 0 : refuse(error, error_capacity, "no Vorbis setup header");
    }
    VorbisModes modes;
    if (!check_setup(&packet, out->channels, &modes, error, error_capacity)) return 0;
    if (!finish_packet(&packet)) return 0;

    // Every further packet is one block of sound. The decoder gives no frames for the first block
    // it decodes (there is nothing to overlap it with) and stops at one it cannot decode.
    uint64_t packets = 0;
    uint64_t frames = 0;
    int32_t decoded_blocks = 0;
    while (begin_packet(&walk, &packet)) {
        int32_t gives = decoded_blocks >= 0 ? packet_frames(&packet, out, &modes) : 0;
        if (gives < 0) {
            decoded_blocks = -1;
        } else if (gives > 0 && decoded_blocks++ > 0) {
            frames += (uint64_t)gives;
        }
        if (!finish_packet(&packet)) return 0;
        packets++;
    }
    if (walk.failed) return 0;
    if (frames > max_sound_frames || frames > (uint64_t)length * ogg_frames_per_byte) {
        return refuse(error, error_capacity, "its %llu sound packets may decode to %llu frames, too many for %u bytes",
                      (unsigned long long)packets, (unsigned long long)frames, (unsigned)length);
    }
    out->audio_packets = (int32_t)packets;
    out->most_frames = (int32_t)frames;
    return 1;
}
