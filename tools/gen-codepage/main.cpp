// gen-codepage: writes the CP932 and EUC-JP conversion tables of the code-page module from glibc's
// iconv(3), so that the tables follow the published mappings and never a hand-typed list.

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: gen-codepage [--out DIR] [--check]\n"
    "\n"
    "Writes CodePageCp932.inc and CodePageEucJp.inc, the decode and encode tables of the code-page\n"
    "module, from glibc's iconv converters \"CP932\" and \"EUC-JP\".\n"
    "\n"
    "  --out DIR   folder of the tables (default: Classes/RESOURCE, run from the source root)\n"
    "  --check     write nothing; compare what would be written with the files in DIR and exit 1\n"
    "              when they differ (scripts/check-codepage-tables builds the tool and runs this)\n"
    "  --help      this text\n"
    "\n"
    "The tool stops with an error when glibc's results disagree with the results the engine pins\n"
    "(one-way entries, Microsoft's choices among duplicate codes).\n";

// One iconv descriptor, reset after every failed conversion.
class CIconv {
public:
    CIconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~CIconv() {
        if (Ok()) {
            iconv_close(cd_);
        }
    }
    CIconv(const CIconv&) = delete;
    CIconv& operator=(const CIconv&) = delete;

    bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts the whole input; nullopt when iconv refuses any of it.
    std::optional<std::string> Run(std::string_view input) {
        std::string in(input);
        char out[64];
        char* inPtr = in.data();
        size_t inLeft = in.size();
        char* outPtr = out;
        size_t outLeft = sizeof out;
        size_t r = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
        if (r != static_cast<size_t>(-1)) {
            r = iconv(cd_, nullptr, nullptr, &outPtr, &outLeft);
        }
        if (r == static_cast<size_t>(-1) || inLeft != 0) {
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            return std::nullopt;
        }
        return std::string(out, static_cast<size_t>(outPtr - out));
    }

private:
    iconv_t cd_;
};

std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) {
        s.push_back(static_cast<char>(b));
    }
    return s;
}

// Decodes `input` as exactly one character; 0 when glibc refuses it or it is not one character.
uint32_t DecodeOne(CIconv& dec, std::string_view input) {
    std::optional<std::string> out = dec.Run(input);
    if (!out || out->size() != 4) {
        return 0;
    }
    uint32_t u = 0;
    for (int i = 3; i >= 0; --i) {
        u = (u << 8) | static_cast<uint8_t>((*out)[static_cast<size_t>(i)]);
    }
    return u;
}

std::optional<std::string> EncodeOne(CIconv& enc, uint32_t u) {
    return enc.Run(Bytes({static_cast<int>(u & 0xFF), static_cast<int>((u >> 8) & 0xFF),
                          static_cast<int>((u >> 16) & 0xFF), static_cast<int>(u >> 24)}));
}

std::string Hex4(uint32_t v) {
    if (v == 0) {
        return "0";
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X", static_cast<unsigned>(v));
    return buf;
}

void WriteArray(std::ostringstream& os, const std::vector<uint16_t>& values, int perLine,
                const char* indent) {
    for (size_t i = 0; i < values.size(); ++i) {
        if (i % static_cast<size_t>(perLine) == 0) {
            os << indent;
        }
        os << Hex4(values[i]) << ",";
        os << ((i + 1) % static_cast<size_t>(perLine) == 0 || i + 1 == values.size() ? "\n" : " ");
    }
}

void WritePairs(std::ostringstream& os, const std::map<uint16_t, uint16_t>& pairs) {
    int n = 0;
    for (auto [ucs, code] : pairs) {
        os << (n % 6 == 0 ? "    " : " ") << "{" << Hex4(ucs) << ", " << Hex4(code) << "},";
        if (++n % 6 == 0) {
            os << "\n";
        }
    }
    if (n % 6 != 0) {
        os << "\n";
    }
}

int failures = 0;

void Pin(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "gen-codepage: glibc disagrees with the pinned result: %s\n", what);
        ++failures;
    }
}

// Encode-table value of a byte string: one byte as itself, two bytes big-endian; for EUC-JP the
// three-byte JIS X 0212 codes (8F xx yy) are stored as xx yy without their high bits (0x2121-0x7E7E).
std::optional<uint16_t> EncodedValue(const std::string& s, bool euc) {
    if (s.size() == 1) {
        return static_cast<uint8_t>(s[0]);
    }
    if (s.size() == 2) {
        return static_cast<uint16_t>(static_cast<uint8_t>(s[0]) << 8 | static_cast<uint8_t>(s[1]));
    }
    if (euc && s.size() == 3 && static_cast<uint8_t>(s[0]) == 0x8F) {
        return static_cast<uint16_t>((static_cast<uint8_t>(s[1]) & 0x7F) << 8 |
                                     (static_cast<uint8_t>(s[2]) & 0x7F));
    }
    return std::nullopt;
}

// UCS-2 -> code for every BMP value above ASCII that glibc converts (surrogates excluded).
std::map<uint16_t, uint16_t> EncodeTable(CIconv& enc, bool euc) {
    std::map<uint16_t, uint16_t> pairs;
    for (uint32_t u = 0; u < 0x80; ++u) {
        std::optional<std::string> s = EncodeOne(enc, u);
        Pin(s && s->size() == 1 && static_cast<uint8_t>((*s)[0]) == u, "ASCII encodes to itself");
    }
    for (uint32_t u = 0x80; u <= 0xFFFF; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) {
            continue;
        }
        std::optional<std::string> s = EncodeOne(enc, u);
        if (!s) {
            continue;
        }
        std::optional<uint16_t> v = EncodedValue(*s, euc);
        if (!v || *v == 0) {
            std::fprintf(stderr, "gen-codepage: unexpected encoding of U+%04X\n", static_cast<unsigned>(u));
            ++failures;
            continue;
        }
        pairs[static_cast<uint16_t>(u)] = *v;
    }
    return pairs;
}

uint16_t Narrow(uint32_t u) {
    if (u > 0xFFFF) {
        std::fprintf(stderr, "gen-codepage: decoded value U+%X is outside the BMP\n",
                     static_cast<unsigned>(u));
        ++failures;
        return 0;
    }
    return static_cast<uint16_t>(u);
}

// The encode table is the inverse of the decode table (the numerically lowest code wins where several
// codes decode to one value) corrected by these exceptions, so only glibc's one-way entries, its
// choices among duplicates and the decode-only values are written out; code 0 means "no code".
// `decoded` holds {code, UCS-2} for every decodable code, in ascending code order.
std::map<uint16_t, uint16_t> EncodeExceptions(const std::vector<std::pair<uint16_t, uint16_t>>& decoded,
                                              const std::map<uint16_t, uint16_t>& encode) {
    std::map<uint16_t, uint16_t> inverse;
    for (auto [code, ucs] : decoded) {
        if (ucs >= 0x80) {
            inverse.emplace(ucs, code);
        }
    }
    std::map<uint16_t, uint16_t> exceptions;
    for (auto [ucs, code] : encode) {
        auto it = inverse.find(ucs);
        if (it == inverse.end() || it->second != code) {
            exceptions[ucs] = code;
        }
    }
    for (auto [ucs, code] : inverse) {
        if (!encode.count(ucs)) {
            exceptions[ucs] = 0;
        }
    }
    // The same reconstruction as the engine's, checked against glibc's whole table.
    std::map<uint16_t, uint16_t> rebuilt = inverse;
    for (auto [ucs, code] : exceptions) {
        if (code == 0) {
            rebuilt.erase(ucs);
        } else {
            rebuilt[ucs] = code;
        }
    }
    if (rebuilt != encode) {
        std::fprintf(stderr, "gen-codepage: encode table does not rebuild from the exceptions\n");
        ++failures;
    }
    return exceptions;
}

const char* kHeader =
    "// Generated by tools/gen-codepage from glibc iconv(3). Do not edit: rerun the tool.\n";

std::string Cp932Tables() {
    CIconv dec("UCS-4LE", "CP932");
    CIconv enc("CP932", "UCS-4LE");
    if (!dec.Ok() || !enc.Ok()) {
        std::fprintf(stderr, "gen-codepage: iconv has no CP932 converter\n");
        ++failures;
        return {};
    }
    auto isLead = [](int b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); };
    std::vector<uint16_t> single;
    for (int b = 0x80; b <= 0xFF; ++b) {
        uint16_t u = isLead(b) ? 0 : Narrow(DecodeOne(dec, Bytes({b})));
        // Override: bytes that are neither lead bytes nor katakana read as the code of the same value,
        // as the engine's Shift_JIS reader has always done; glibc refuses them.
        if (!isLead(b) && (b == 0x80 || b == 0xA0 || b >= 0xFD)) {
            Pin(u == 0, "CP932 single bytes 80, A0, FD-FF have no glibc mapping");
            u = static_cast<uint16_t>(b);
        }
        single.push_back(u);
    }
    std::vector<uint16_t> pair;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!isLead(lead)) {
            continue;
        }
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            pair.push_back(trail == 0x7F ? 0 : Narrow(DecodeOne(dec, Bytes({lead, trail}))));
        }
    }
    std::map<uint16_t, uint16_t> encode = EncodeTable(enc, false);
    std::vector<std::pair<uint16_t, uint16_t>> decoded;
    for (int b = 0x80; b <= 0xFF; ++b) {
        if (single[static_cast<size_t>(b - 0x80)] != 0) {
            decoded.emplace_back(b, single[static_cast<size_t>(b - 0x80)]);
        }
    }
    for (int lead = 0x81, row = 0; lead <= 0xFC; ++lead) {
        if (!isLead(lead)) {
            continue;
        }
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            uint16_t u = pair[static_cast<size_t>(row * 189 + trail - 0x40)];
            if (u != 0) {
                decoded.emplace_back(lead << 8 | trail, u);
            }
        }
        ++row;
    }

    auto encodesTo = [&](uint16_t u, uint16_t code) { return encode.count(u) && encode[u] == code; };
    auto decodesTo = [&](int lead, int trail, uint16_t u) {
        size_t row = static_cast<size_t>(lead <= 0x9F ? lead - 0x81 : lead - 0xC1);
        return pair[row * 189 + static_cast<size_t>(trail - 0x40)] == u;
    };
    Pin(encodesTo(0x301C, 0x8160), "CP932 U+301C -> 8160");
    Pin(encodesTo(0x2016, 0x8161), "CP932 U+2016 -> 8161");
    Pin(encodesTo(0x2014, 0x815C), "CP932 U+2014 -> 815C");
    Pin(encodesTo(0x2212, 0x817C), "CP932 U+2212 -> 817C");
    Pin(encodesTo(0x00A2, 0x8191), "CP932 U+00A2 -> 8191");
    Pin(encodesTo(0x00A3, 0x8192), "CP932 U+00A3 -> 8192");
    Pin(encodesTo(0x00AC, 0x81CA), "CP932 U+00AC -> 81CA");
    Pin(encodesTo(0x00A5, 0x005C), "CP932 U+00A5 -> 5C");
    Pin(encodesTo(0x203E, 0x007E), "CP932 U+203E -> 7E");
    Pin(encodesTo(0x7E8A, 0xFA5C), "CP932 U+7E8A -> FA5C");
    Pin(encodesTo(0x2252, 0x81E0), "CP932 U+2252 -> 81E0");
    Pin(encodesTo(0xFFE2, 0x81CA), "CP932 U+FFE2 -> 81CA");
    Pin(!encode.count(0x0080) && !encode.count(0x00A0) && !encode.count(0x00FD),
        "CP932 U+0080, U+00A0, U+00FD have no code");
    Pin(decodesTo(0x81, 0x60, 0xFF5E), "CP932 8160 -> U+FF5E");
    Pin(decodesTo(0x81, 0x61, 0x2225), "CP932 8161 -> U+2225");
    Pin(decodesTo(0xED, 0x40, 0x7E8A), "CP932 ED40 -> U+7E8A");
    Pin(decodesTo(0xF0, 0x40, 0xE000), "CP932 F040 -> U+E000");

    std::ostringstream os;
    os << kHeader
       << "// CP932 (Shift_JIS with the NEC and IBM extensions) <-> UCS-2.\n\n"
          "// Single bytes 0x80-0xFF: [byte - 0x80]; 0 for lead bytes. 0x80, 0xA0 and 0xFD-0xFF read as\n"
          "// the code of the same value (glibc refuses them).\n"
          "constexpr uint16_t kCp932SingleDecode[128] = {\n";
    WriteArray(os, single, 16, "    ");
    os << "};\n\n"
          "// Pairs: [lead - 0x81 for 0x81-0x9F, lead - 0xC1 for 0xE0-0xFC][trail - 0x40]; 0 when unmapped.\n"
          "constexpr uint16_t kCp932PairDecode[60][189] = {\n";
    for (size_t row = 0; row < 60; ++row) {
        os << "    {\n";
        WriteArray(os,
                   std::vector<uint16_t>(pair.begin() + static_cast<ptrdiff_t>(row * 189),
                                         pair.begin() + static_cast<ptrdiff_t>(row * 189 + 189)),
                   12, "        ");
        os << "    },\n";
    }
    os << "};\n\n"
          "// UCS-2 -> CP932 is the inverse of the decode tables (the lowest code wins among duplicates)\n"
          "// with these {UCS-2, code} exceptions: glibc's one-way entries, Microsoft's choices among\n"
          "// duplicates, and 0 for values that decode but have no code. A code below 0x100 is one byte.\n"
          "constexpr uint16_t kCp932EncodeExceptions[][2] = {\n";
    WritePairs(os, EncodeExceptions(decoded, encode));
    os << "};\n";
    return os.str();
}

std::string EucJpTables() {
    CIconv dec("UCS-4LE", "EUC-JP");
    CIconv enc("EUC-JP", "UCS-4LE");
    if (!dec.Ok() || !enc.Ok()) {
        std::fprintf(stderr, "gen-codepage: iconv has no EUC-JP converter\n");
        ++failures;
        return {};
    }
    std::vector<uint16_t> single;
    for (int b = 0x80; b <= 0xFF; ++b) {
        bool multi = b == 0x8E || b == 0x8F || (b >= 0xA1 && b <= 0xFE);
        single.push_back(multi ? 0 : Narrow(DecodeOne(dec, Bytes({b}))));
    }
    std::vector<uint16_t> kana;
    for (int b = 0xA1; b <= 0xFE; ++b) {
        kana.push_back(Narrow(DecodeOne(dec, Bytes({0x8E, b}))));
    }
    std::vector<uint16_t> x0208;
    std::vector<uint16_t> x0212;
    for (int row = 0xA1; row <= 0xFE; ++row) {
        for (int cell = 0xA1; cell <= 0xFE; ++cell) {
            x0208.push_back(Narrow(DecodeOne(dec, Bytes({row, cell}))));
            x0212.push_back(Narrow(DecodeOne(dec, Bytes({0x8F, row, cell}))));
        }
    }
    std::map<uint16_t, uint16_t> encode = EncodeTable(enc, true);
    // In the order of the encode values: single bytes, JIS X 0212, katakana, JIS X 0208.
    std::vector<std::pair<uint16_t, uint16_t>> decoded;
    for (int b = 0x80; b <= 0xFF; ++b) {
        if (single[static_cast<size_t>(b - 0x80)] != 0) {
            decoded.emplace_back(b, single[static_cast<size_t>(b - 0x80)]);
        }
    }
    for (size_t i = 0; i < x0212.size(); ++i) {
        if (x0212[i] != 0) {
            decoded.emplace_back((0x21 + i / 94) << 8 | (0x21 + i % 94), x0212[i]);
        }
    }
    for (size_t i = 0; i < kana.size(); ++i) {
        if (kana[i] != 0) {
            decoded.emplace_back(0x8EA1 + i, kana[i]);
        }
    }
    for (size_t i = 0; i < x0208.size(); ++i) {
        if (x0208[i] != 0) {
            decoded.emplace_back((0xA1 + i / 94) << 8 | (0xA1 + i % 94), x0208[i]);
        }
    }

    auto encodesTo = [&](uint16_t u, uint16_t code) { return encode.count(u) && encode[u] == code; };
    Pin(x0208[(0xA1 - 0xA1) * 94 + (0xC1 - 0xA1)] == 0x301C, "EUC-JP A1C1 -> U+301C");
    Pin(x0212[(0xA2 - 0xA1) * 94 + (0xB7 - 0xA1)] == 0xFF5E, "EUC-JP 8FA2B7 -> U+FF5E");
    Pin(encodesTo(0x301C, 0xA1C1), "EUC-JP U+301C -> A1C1");
    Pin(encodesTo(0xFF5E, 0x2237), "EUC-JP U+FF5E -> 8FA2B7");
    Pin(!encode.count(0x2225), "EUC-JP has no U+2225");

    std::ostringstream os;
    os << kHeader
       << "// EUC-JP (ASCII, JIS X 0208, JIS X 0201 katakana, JIS X 0212) <-> UCS-2.\n\n"
          "// Single bytes 0x80-0xFF: [byte - 0x80]; 0 for bytes that lead a sequence or have no mapping.\n"
          "constexpr uint16_t kEucJpSingleDecode[128] = {\n";
    WriteArray(os, single, 16, "    ");
    os << "};\n\n"
          "// 0x8E plus a byte 0xA1-0xFE: [byte - 0xA1]; 0 when unmapped.\n"
          "constexpr uint16_t kEucJpKanaDecode[94] = {\n";
    WriteArray(os, kana, 16, "    ");
    os << "};\n\n"
          "// JIS X 0208, two bytes 0xA1-0xFE: [row - 1][cell - 1]; 0 when unmapped.\n"
          "constexpr uint16_t kJisX0208Decode[94][94] = {\n";
    for (size_t row = 0; row < 94; ++row) {
        os << "    {\n";
        WriteArray(os,
                   std::vector<uint16_t>(x0208.begin() + static_cast<ptrdiff_t>(row * 94),
                                         x0208.begin() + static_cast<ptrdiff_t>(row * 94 + 94)),
                   12, "        ");
        os << "    },\n";
    }
    os << "};\n\n"
          "// JIS X 0212, 0x8F plus two bytes 0xA1-0xFE: [row - 1][cell - 1]; 0 when unmapped.\n"
          "constexpr uint16_t kJisX0212Decode[94][94] = {\n";
    for (size_t row = 0; row < 94; ++row) {
        os << "    {\n";
        WriteArray(os,
                   std::vector<uint16_t>(x0212.begin() + static_cast<ptrdiff_t>(row * 94),
                                         x0212.begin() + static_cast<ptrdiff_t>(row * 94 + 94)),
                   12, "        ");
        os << "    },\n";
    }
    os << "};\n\n"
          "// UCS-2 -> EUC-JP is the inverse of the decode tables (the lowest code wins among duplicates)\n"
          "// with these {UCS-2, code} exceptions (0: no code). Codes: below 0x100 one byte,\n"
          "// 0x2121-0x7E7E JIS X 0212 (written 0x8F, then both bytes with the high bit set),\n"
          "// 0x8EA1-0x8EDF katakana, 0xA1A1-0xFEFE JIS X 0208.\n"
          "constexpr uint16_t kEucJpEncodeExceptions[][2] = {\n";
    WritePairs(os, EncodeExceptions(decoded, encode));
    os << "};\n";
    return os.str();
}

std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

} // namespace

int main(int argc, char** argv) {
    std::string outDir = "Classes/RESOURCE";
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--check") {
            check = true;
        } else if (arg == "--out" && i + 1 < argc) {
            outDir = argv[++i];
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }

    const std::pair<const char*, std::string> files[] = {
        {"CodePageCp932.inc", Cp932Tables()},
        {"CodePageEucJp.inc", EucJpTables()},
    };
    if (failures != 0) {
        return 1;
    }
    int status = 0;
    for (const auto& [name, text] : files) {
        std::string path = outDir + "/" + name;
        if (check) {
            std::optional<std::string> old = ReadFile(path);
            if (!old || *old != text) {
                std::fprintf(stderr, "gen-codepage: %s differs from what glibc gives\n", path.c_str());
                status = 1;
            }
            continue;
        }
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            std::fprintf(stderr, "gen-codepage: cannot write %s\n", path.c_str());
            status = 1;
        }
    }
    return status;
}
