#pragma once

// Ogg Vorbis files made with libvorbisenc, for tests, benchmarks and fuzz seeds.

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace vordane::test {

// One logical stream of a file: its format and its interleaved samples in [-1, 1].
struct VorbisLink {
    long rate = 44100;
    int channels = 2;
    std::vector<float> samples;
    long frames() const { return static_cast<long>(samples.size()) / channels; }
};

// `seconds` of a sine per channel (channel c at hz × (c + 1)) at `level` of full scale.
inline VorbisLink SineLink(long rate, int channels, double seconds, double hz, double level) {
    VorbisLink link{rate, channels, {}};
    const long frames = std::lround(seconds * static_cast<double>(rate));
    link.samples.resize(static_cast<size_t>(frames) * static_cast<size_t>(channels));
    for (long i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            const double phase = 2 * M_PI * hz * (c + 1) * static_cast<double>(i) / static_cast<double>(rate);
            link.samples[static_cast<size_t>(i * channels + c)] = static_cast<float>(level * std::sin(phase));
        }
    }
    return link;
}

// The links one after another in one file (a chained stream when there are several); empty when
// libvorbisenc refuses a format. With `packetsPerPage`, a page ends after that many audio packets (small
// pages for tests that cut or drop them); with 0 libogg chooses.
inline std::string EncodeVorbis(const std::vector<VorbisLink>& links, float quality = 0.3f,
                                int packetsPerPage = 0) {
    std::string out;
    auto append = [&out](const ogg_page& page) {
        out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
        out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
    };
    int serial = 0x5eed;
    for (const VorbisLink& link : links) {
        vorbis_info info;
        vorbis_info_init(&info);
        if (vorbis_encode_init_vbr(&info, link.channels, link.rate, quality) != 0) {
            vorbis_info_clear(&info);
            return {};
        }
        vorbis_comment comment;
        vorbis_comment_init(&comment);
        vorbis_dsp_state dsp;
        vorbis_block block;
        vorbis_analysis_init(&dsp, &info);
        vorbis_block_init(&dsp, &block);
        ogg_stream_state stream;
        ogg_stream_init(&stream, serial++);
        ogg_packet header, commentHeader, codeHeader;
        vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
        ogg_stream_packetin(&stream, &header);
        ogg_stream_packetin(&stream, &commentHeader);
        ogg_stream_packetin(&stream, &codeHeader);
        ogg_page page;
        while (ogg_stream_flush(&stream, &page) != 0) {
            append(page);
        }
        const long frames = link.frames();
        int packets = 0;
        for (long at = 0;; at += 1024) {
            const long count = std::min<long>(1024, frames - at);
            if (count <= 0) {
                vorbis_analysis_wrote(&dsp, 0);
            } else {
                float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
                for (long i = 0; i < count; ++i) {
                    for (int c = 0; c < link.channels; ++c) {
                        buffer[c][i] = link.samples[static_cast<size_t>((at + i) * link.channels + c)];
                    }
                }
                vorbis_analysis_wrote(&dsp, static_cast<int>(count));
            }
            while (vorbis_analysis_blockout(&dsp, &block) == 1) {
                vorbis_analysis(&block, nullptr);
                vorbis_bitrate_addblock(&block);
                ogg_packet packet;
                while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
                    ogg_stream_packetin(&stream, &packet);
                    const bool flush = packetsPerPage > 0 && ++packets % packetsPerPage == 0;
                    while ((flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) !=
                           0) {
                        append(page);
                    }
                }
            }
            if (count <= 0) {
                break;
            }
        }
        while (ogg_stream_flush(&stream, &page) != 0) {
            append(page);
        }
        ogg_stream_clear(&stream);
        vorbis_block_clear(&block);
        vorbis_dsp_clear(&dsp);
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
    }
    return out;
}

} // namespace vordane::test
