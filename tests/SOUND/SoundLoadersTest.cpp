/*
 * Tests how CSoundLoaders picks a decoder for a name and checks the decoders that MakeSoundLoaders
 * builds. Fake loaders that log every attempt show the order in which loaders are tried, first by
 * extension and then by content. The real loaders are run on a generated WAVE file and a generated
 * Vorbis stream, and on host sound files where they are installed. Vorbis output is compared
 * sample by sample with an independent FFmpeg decode, and a WAVE file is compared with its raw
 * data bytes. Before loading by engine name, each test points GameDataPath at its own folder.
 */
#include "SOUND/SoundLoaders.h"

#include "APPLICATION/EngineContext.h"
#include "RESOURCE/File.h"
#include "SCRIPT/DynamicVariables.h"
#include "SOUND/Sound.h"
#include "SOUND/Vorbis.h"
#include "SOUND/Wave.h"
#include "TempDir.h"
#include "gen-vorbis-seeds/VorbisEncoder.h"

#include <gtest/gtest.h>

#include <ogg/ogg.h>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vordane {
namespace {

using test::EncodeVorbis;
using test::SineLink;
using test::TempDir;

// Reads by host path, bypassing the engine; a missing or unreadable file gives an empty string,
// which the host-file tests take as "not installed".
std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads until Read gives 0 or a negative value, so an error ends the data the same way the end of
// the sound does.
std::string ReadAll(ISound& sound) {
    std::string out;
    std::string buffer(4096, '\0');
    for (int64_t n; (n = sound.Read(buffer.data(), buffer.size())) > 0;) {
        out.append(buffer, 0, static_cast<size_t>(n));
    }
    return out;
}

// A sound that only exists so that a fake loader has something to hand out.
class CFakeSound : public ISound {
public:
    bool Open(std::shared_ptr<CFile>) override { return false; }
    int64_t Read(void*, size_t) override { return 0; }
    void Rewind() override {}
    int32_t GetSampleRate() const override { return 8000; }
    int32_t GetBitsPerSample() const override { return 16; }
    int32_t GetChannels() const override { return 1; }
    int64_t GetDataSize() const override { return 0; }
};

// Loads files whose first four bytes are its letter four times; logs "letter:name@position" for every try,
// the position being where the file was when the loader got it.
class CFakeLoader : public ISoundLoader {
public:
    // log_ is a reference, so the vector passed in must outlive the loader.
    CFakeLoader(char letter, std::vector<std::string> extensions, std::vector<std::string>& log)
        : letter_(letter), extensions_(std::move(extensions)), log_(log) {}
    void GetExtensions(std::vector<std::string>& extensions) const override { extensions = extensions_; }
    // Returns true on failure and false on success, as the engine's loaders do. On failure it also
    // resets sound, so a loader that fails leaves nothing behind.
    bool Load(std::shared_ptr<ISound>& sound, std::shared_ptr<CFile> file) override {
        // The position is logged before this loader reads its four bytes. The rows expect @0 on
        // every try, so each loader must receive the file at its start even after an earlier
        // loader has read from it.
        log_.push_back(std::string(1, letter_) + ":" + file->GetName() + "@" + std::to_string(file->Tell()));
        char head[4] = {};
        // A file shorter than four bytes fails here just as a wrong letter does.
        if (file->Read(head, 4) != 4 || std::string(head, 4) != std::string(4, letter_)) {
            sound.reset();
            return true;
        }
        sound = std::make_shared<CFakeSound>();
        return false;
    }

private:
    char letter_;
    std::vector<std::string> extensions_;
    std::vector<std::string>& log_;
};

class SoundLoadersTest : public ::testing::Test {
protected:
    // Tests that need another folder set GameDataPath again themselves.
    void SetUp() override { CDynamicVariables::Instance().SetString("GameDataPath", dir_.Path()); }

    ScopedContext context_;
    TempDir dir_;
};

TEST_F(SoundLoadersTest, ChoosesByNameThenByContent) {
    struct Row {
        const char* name;
        std::map<std::string, std::string> files;
        std::string request;
        std::vector<std::string> tries;
        bool loaded;
    } rows[] = {
        {"a bare name is looked for as wav, WAV, ogg, OGG",
         {{"n.wav", "xxxx"}, {"n.ogg", "xxxx"}},
         "n",
         {"W:n.wav@0", "W:n.WAV@0", "V:n.ogg@0", "V:n.OGG@0"},
         false},
        {"the first spelling that loads wins",
         {{"n.wav", "WWWW"}, {"n.ogg", "VVVV"}},
         "n",
         {"W:n.wav@0"},
         true},
        {"a wav file that is not WAVE leaves the ogg one",
         {{"n.wav", "VVVV"}, {"n.ogg", "VVVV"}},
         "n",
         {"W:n.wav@0", "W:n.WAV@0", "V:n.ogg@0"},
         true},
        {"only an ogg file", {{"n.OGG", "VVVV"}}, "n", {"V:n.ogg@0"}, true},
        {"nothing of that name", {}, "n", {}, false},
        {"the extension's loader first, then every loader from the first byte",
         {{"x.ogg", "WWWW"}},
         "x.ogg",
         {"V:x.ogg@0", "W:x.ogg@0"},
         true},
        {"no loader takes it", {{"x.ogg", "zzzz"}}, "x.ogg", {"V:x.ogg@0", "W:x.ogg@0", "V:x.ogg@0"}, false},
        {"an extension no loader claims: the content decides",
         {{"x.oga", "VVVV"}},
         "x.oga",
         {"W:x.oga@0", "V:x.oga@0"},
         true},
    };
    // In "no loader takes it", V is tried twice: once as the extension's loader and again when
    // every loader is tried in registration order.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir folder;
        // A fresh folder for each row keeps files from earlier rows from being found.
        CDynamicVariables::Instance().SetString("GameDataPath", folder.Path());
        for (const auto& [name, bytes] : row.files) {
            folder.Write(name, bytes);
        }
        std::vector<std::string> log;
        CSoundLoaders loaders;
        // Registration order, W before V, is the order the rows expect for content tries and for
        // the bare-name spellings.
        loaders.Register(std::make_shared<CFakeLoader>('W', std::vector<std::string>{"wav", "WAV"}, log));
        loaders.Register(std::make_shared<CFakeLoader>('V', std::vector<std::string>{"ogg", "OGG"}, log));
        std::shared_ptr<ISound> sound;
        // LoadByName returns true on failure, hence the negation.
        EXPECT_EQ(loaders.LoadByName(sound, row.request), !row.loaded);
        EXPECT_EQ(sound != nullptr, row.loaded);
        EXPECT_EQ(log, row.tries);
    }
}

// The log shows W only once for an extension that no loader claims, so a second Register of the
// same loader adds nothing and the null one is skipped.
TEST_F(SoundLoadersTest, RegisterIgnoresNullAndRepeats) {
    std::vector<std::string> log;
    auto wave = std::make_shared<CFakeLoader>('W', std::vector<std::string>{"wav"}, log);
    CSoundLoaders loaders;
    loaders.Register(nullptr);
    loaders.Register(wave);
    loaders.Register(wave);
    loaders.Register(std::make_shared<CFakeLoader>('V', std::vector<std::string>{"ogg"}, log));
    dir_.Write("s.bin", "zzzz");
    std::shared_ptr<ISound> sound;
    EXPECT_TRUE(loaders.LoadByName(sound, "s.bin"));
    EXPECT_EQ(log, (std::vector<std::string>{"W:s.bin@0", "V:s.bin@0"}));
}

// A minimal PCM WAVE file: a 44-byte header followed by 4 data bytes.
TEST_F(SoundLoadersTest, TheEnginesLoadersFindWaveAndVorbis) {
    const std::string ogg = EncodeVorbis({SineLink(22050, 1, 0.2, 440, 0.5)});
    std::string wave = "RIFF";
    const auto le = [&wave](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            wave += static_cast<char>(v >> (8 * i) & 0xFF);
        }
    };
    // The RIFF size counts everything after its own field: 36 header bytes plus the 4 data bytes.
    le(36 + 4, 4);
    wave += "WAVEfmt ";
    // fmt chunk of 16 bytes: PCM format 1, 1 channel, 8000 Hz, 16000 bytes per second, 2-byte
    // blocks, 16 bits per sample.
    le(16, 4), le(1, 2), le(1, 2), le(8000, 4), le(16000, 4), le(2, 2), le(16, 2);
    wave += "data";
    le(4, 4);
    wave += "abcd";
    struct Row {
        const char* name;
        std::map<std::string, std::string> files;
        std::string request;
        bool vorbis;
    } rows[] = {
        {"a bare name prefers the wav file", {{"m.wav", wave}, {"m.ogg", ogg}}, "m", false},
        {"a bare name finds the ogg file", {{"m.ogg", ogg}}, "m", true},
        {"Vorbis named .wav: the failed WAVE parse does not stop Vorbis", {{"v.wav", ogg}}, "v.wav", true},
        {"WAVE named .ogg", {{"w.ogg", wave}}, "w.ogg", false},
        {"Vorbis named .oga", {{"t.oga", ogg}}, "t.oga", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir folder;
        CDynamicVariables::Instance().SetString("GameDataPath", folder.Path());
        for (const auto& [name, bytes] : row.files) {
            folder.Write(name, bytes);
        }
        std::shared_ptr<ISound> sound;
        ASSERT_FALSE(MakeSoundLoaders()->LoadByName(sound, row.request));
        // The class is chosen by content, not by name: the .wav holding Vorbis and the .ogg
        // holding WAVE both prove it.
        EXPECT_EQ(dynamic_cast<CVorbis*>(sound.get()) != nullptr, row.vorbis);
        EXPECT_EQ(dynamic_cast<CWave*>(sound.get()) != nullptr, !row.vorbis);
        // The Vorbis stream reads back as 4410 two-byte samples; the WAVE file gives exactly its 4
        // data bytes.
        EXPECT_EQ(ReadAll(*sound).size(), row.vorbis ? 4410u * 2 : 4u);
    }
}

// The file decoded by FFmpeg's own Vorbis decoder (a second, independent decoder) to 16-bit samples,
// rounded as libvorbisfile rounds and cut at the last page's granule position. None when it cannot.
std::optional<std::vector<int16_t>> DecodeWithFfmpeg(const std::string& bytes) {
    // The whole file goes into the sync layer in one buffer, so a single pass over its pages sees
    // everything.
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* in = ogg_sync_buffer(&sync, static_cast<long>(bytes.size()));
    std::memcpy(in, bytes.data(), bytes.size());
    ogg_sync_wrote(&sync, static_cast<long>(bytes.size()));
    ogg_stream_state stream;
    bool started = false;
    std::vector<std::string> packets;
    int64_t granule = -1;
    ogg_page page;
    bool oneLink = true;
    // The first page's serial number opens the stream; any page with another serial marks a
    // chained or multiplexed file, which is refused below.
    while (ogg_sync_pageout(&sync, &page) == 1) {
        if (!started) {
            ogg_stream_init(&stream, ogg_page_serialno(&page));
            started = true;
        }
        oneLink = oneLink && ogg_page_serialno(&page) == stream.serialno;
        ogg_stream_pagein(&stream, &page);
        // The largest granule position is the stream's length in samples per channel; pages where
        // no packet ends carry -1, which the max ignores.
        granule = std::max<int64_t>(granule, ogg_page_granulepos(&page));
        ogg_packet packet;
        while (ogg_stream_packetout(&stream, &packet) == 1) {
            packets.emplace_back(reinterpret_cast<const char*>(packet.packet),
                                 static_cast<size_t>(packet.bytes));
        }
    }
    if (started) {
        ogg_stream_clear(&stream);
    }
    ogg_sync_clear(&sync);
    // At least the three header packets and one valid granule are needed.
    if (!oneLink || packets.size() < 3 || granule < 0) {
        return std::nullopt;
    }
    // The three header packets in Xiph lacing, as the decoder takes them.
    std::string extra(1, '\2');
    // Xiph lacing stores the packet count minus one (2), then the sizes of the first two packets
    // only, each as runs of 255 plus a remainder: a 300-byte packet is written as 0xFF then 45.
    // The third packet's size is implied.
    for (int i = 0; i < 2; ++i) {
        size_t size = packets[static_cast<size_t>(i)].size();
        for (; size >= 255; size -= 255) {
            extra += '\xFF';
        }
        extra += static_cast<char>(size);
    }
    extra += packets[0] + packets[1] + packets[2];

    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_VORBIS);
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!context) {
        return std::nullopt;
    }
    // FFmpeg needs zeroed padding after extradata, hence av_mallocz with
    // AV_INPUT_BUFFER_PADDING_SIZE extra bytes.
    context->extradata = static_cast<uint8_t*>(av_mallocz(extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(context->extradata, extra.data(), extra.size());
    context->extradata_size = static_cast<int>(extra.size());
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<int16_t> samples;
    // drain reads planar float data only, so any other sample format counts as failure.
    bool ok = avcodec_open2(context, codec, nullptr) == 0 && context->sample_fmt == AV_SAMPLE_FMT_FLTP;
    // Takes every ready frame, interleaves its planar channels and scales each sample to 16 bits,
    // clamped so that 1.0 gives 32767 and not an overflow.
    const auto drain = [&]() {
        while (avcodec_receive_frame(context, frame) == 0) {
            const int channels = frame->ch_layout.nb_channels;
            for (int i = 0; i < frame->nb_samples; ++i) {
                for (int c = 0; c < channels; ++c) {
                    const float v = reinterpret_cast<const float*>(frame->extended_data[c])[i];
                    const long s = std::lrint(v * 32768.f);
                    samples.push_back(static_cast<int16_t>(std::clamp<long>(s, -32768, 32767)));
                }
            }
        }
    };
    // Audio packets follow the three headers; the first failure to allocate or send stops feeding.
    for (size_t i = 3; ok && i < packets.size(); ++i) {
        ok = av_new_packet(packet, static_cast<int>(packets[i].size())) == 0;
        if (ok) {
            std::memcpy(packet->data, packets[i].data(), packets[i].size());
            ok = avcodec_send_packet(context, packet) == 0;
            av_packet_unref(packet);
            drain();
        }
    }
    if (ok) {
        // A null packet flushes the decoder so its last frames can be drained.
        avcodec_send_packet(context, nullptr);
        drain();
    }
    // Computed before the context is freed, because it needs the channel count.
    const size_t wanted = static_cast<size_t>(granule) * static_cast<size_t>(context->ch_layout.nb_channels);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    // Fewer samples than the granule promises is a failure; any extra decoded samples are cut off
    // at the granule.
    if (!ok || samples.size() < wanted) {
        return std::nullopt;
    }
    samples.resize(wanted);
    return samples;
}

TEST_F(SoundLoadersTest, FreedesktopSoundsMatchAnIndependentDecoder) {
    const std::string folder = "/usr/share/sounds/freedesktop/stereo";
    std::vector<std::string> names;
    std::error_code ec;
    // With an error code, a missing folder yields no entries instead of throwing, which leads to
    // the skip below.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.path().extension() == ".oga") {
            names.push_back(entry.path().filename().string());
        }
    }
    if (names.empty()) {
        GTEST_SKIP() << "sound-theme-freedesktop is not installed";
    }
    EXPECT_EQ(names.size(), 35u);
    std::sort(names.begin(), names.end());
    CDynamicVariables::Instance().SetString("GameDataPath", folder);
    const std::shared_ptr<CSoundLoaders> loaders = MakeSoundLoaders();
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::shared_ptr<ISound> sound;
        ASSERT_FALSE(loaders->LoadByName(sound, name));
        ASSERT_NE(dynamic_cast<CVorbis*>(sound.get()), nullptr);
        const std::string pcm = ReadAll(*sound);
        const std::optional<std::vector<int16_t>> expected =
            DecodeWithFfmpeg(ReadHostFile(folder + "/" + name));
        ASSERT_TRUE(expected.has_value());
        // Two bytes of decoded output for each reference sample.
        ASSERT_EQ(pcm.size(), expected->size() * 2);
        int worst = 0;
        for (size_t i = 0; i < expected->size(); ++i) {
            int16_t got;
            std::memcpy(&got, pcm.data() + 2 * i, 2);
            worst = std::max(worst, std::abs(int{got} - int{(*expected)[i]}));
        }
        // The two decoders may differ by up to 2 in any 16-bit sample.
        EXPECT_LE(worst, 2);
    }
}

TEST_F(SoundLoadersTest, AlsaNoiseGivesItsDataBytes) {
    const std::string path = "/usr/share/sounds/alsa/Noise.wav";
    const std::string bytes = ReadHostFile(path);
    if (bytes.empty()) {
        GTEST_SKIP() << "alsa-utils is not installed";
    }
    CDynamicVariables::Instance().SetString("GameDataPath", "/usr/share/sounds/alsa");
    std::shared_ptr<ISound> sound;
    // The bare name finds Noise.wav.
    ASSERT_FALSE(MakeSoundLoaders()->LoadByName(sound, "Noise"));
    ASSERT_NE(dynamic_cast<CWave*>(sound.get()), nullptr);
    EXPECT_EQ(sound->GetSampleRate(), 48000);
    EXPECT_EQ(sound->GetChannels(), 1);
    const std::string pcm = ReadAll(*sound);
    EXPECT_EQ(pcm.size(), 135158u);
    // The data is everything after a 44-byte header, with nothing trailing it.
    EXPECT_TRUE(pcm == bytes.substr(44));
}

} // namespace
} // namespace vordane
