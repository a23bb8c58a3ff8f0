// Ogg Vorbis encoding for the pack: headers, then the samples in blocks, then the end of the stream.
#include "tools/assetgen/ogg_encoder.h"

#include <vorbis/vorbisenc.h>

// Encodes interleaved float samples into a whole Ogg Vorbis file in memory. Samples pass through
// the analysis state into blocks, blocks become packets, and the stream gathers packets into
// pages. Each page is copied out before the next stream call, because its pointers refer to memory
// the stream owns and reuses.
static void append_page(std::vector<uint8_t>* bytes, const ogg_page& page) {
    bytes->insert(bytes->end(), page.header, page.header + page.header_len);
    bytes->insert(bytes->end(), page.body, page.body + page.body_len);
}

std::vector<uint8_t> encode_ogg_vorbis(const float* interleaved, int32_t frames, int32_t channels,
                                       int32_t sample_rate, float quality, int32_t serial) {
    std::vector<uint8_t> bytes;
    vorbis_info info;
    vorbis_info_init(&info);
    // On refusal only info has been set up, so it alone is cleared and the vector goes back empty.
    if (vorbis_encode_init_vbr(&info, channels, sample_rate, quality) != 0) {
        vorbis_info_clear(&info);
        return bytes;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "klonvara-assetgen");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);

    ogg_packet identification, comments, codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &identification, &comments, &codebooks);
    ogg_stream_packetin(&stream, &identification);
    ogg_stream_packetin(&stream, &comments);
    ogg_stream_packetin(&stream, &codebooks);
    // Flushing forces out even a part-filled page, so audio starts on a fresh page, as Ogg Vorbis
    // requires.
    ogg_page page;
    while (ogg_stream_flush(&stream, &page)) append_page(&bytes, page);

    // Feed the samples in blocks, then the end of the stream, taking out pages as they fill.
    const int32_t chunk = 4096;
    for (int32_t done = 0;;) {
        // With 10000 frames the counts are 4096, 4096, 1808 and then 0.
        int32_t count = frames - done < chunk ? frames - done : chunk;
        if (count > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, count);
            for (int32_t c = 0; c < channels; c++)
                for (int32_t i = 0; i < count; i++)
                    buffer[c][i] = interleaved[(size_t)(done + i) * channels + c];
        }
        // A count of 0 tells the encoder that the input has ended.
        vorbis_analysis_wrote(&dsp, count);
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            // No packet is taken here, since the bitrate manager hands them out below.
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page)) append_page(&bytes, page);
            }
        }
        // Leaving only after the drain above keeps the final blocks.
        if (count == 0) break;
        done += count;
    }
    while (ogg_stream_flush(&stream, &page)) append_page(&bytes, page);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    // Cleared last because the analysis state refers to it.
    vorbis_info_clear(&info);
    return bytes;
}
