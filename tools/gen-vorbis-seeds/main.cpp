// Writes the seed files of the Vorbis fuzz target: short mono and stereo files and a two-link chain, in
// pages of two packets.
//   gen-vorbis-seeds FOLDER
#include "VorbisEncoder.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen-vorbis-seeds FOLDER\n");
        return 2;
    }
    using vordane::test::SineLink;
    const struct {
        const char* name;
        std::vector<vordane::test::VorbisLink> links;
    } seeds[] = {
        {"mono-8000.ogg", {SineLink(8000, 1, 0.05, 440, 0.5)}},
        {"stereo-44100.ogg", {SineLink(44100, 2, 0.05, 440, 0.5)}},
        {"chain-44100-22050.ogg", {SineLink(44100, 2, 0.03, 440, 0.5), SineLink(22050, 1, 0.03, 660, 0.5)}},
    };
    for (const auto& seed : seeds) {
        const std::string bytes = vordane::test::EncodeVorbis(seed.links, 0.0f, 2);
        const std::string path = std::string(argv[1]) + "/" + seed.name;
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (bytes.empty() || !out) {
            std::fprintf(stderr, "gen-vorbis-seeds: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
