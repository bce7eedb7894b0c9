#include "RESOURCE/CodePage.h"

#include "RESOURCE/CharSet.h"

#include <array>

namespace vordane {
namespace {

#include "RESOURCE/CodePageCp932.inc"
#include "RESOURCE/CodePageEucJp.inc"

// Readers hand one UTF-16 unit at a time to a writer's Put; kBad stands for a character that could not be
// read, and becomes the replacement ("?") on output.
using Unit = uint32_t;
constexpr Unit kBad = 0xFFFFFFFF;

using EncodeTable = std::array<uint16_t, 0x10000>;

// UCS-2 -> code: the inverse of the decode tables, lowest code first among duplicates (codes are
// visited from the highest down), then glibc's exceptions; 0 means no code.
template <size_t N> constexpr void ApplyExceptions(EncodeTable& table, const uint16_t (&exceptions)[N][2]) {
    for (const auto& e : exceptions) {
        table[e[0]] = e[1];
    }
}

constexpr EncodeTable BuildCp932Encode() {
    EncodeTable table{};
    for (int row = 59; row >= 0; --row) {
        int lead = row < 31 ? row + 0x81 : row + 0xC1;
        for (int t = 188; t >= 0; --t) {
            if (uint16_t u = kCp932PairDecode[row][t]; u >= 0x80) {
                table[u] = static_cast<uint16_t>(lead << 8 | (t + 0x40));
            }
        }
    }
    for (int b = 127; b >= 0; --b) {
        if (uint16_t u = kCp932SingleDecode[b]; u >= 0x80) {
            table[u] = static_cast<uint16_t>(b + 0x80);
        }
    }
    ApplyExceptions(table, kCp932EncodeExceptions);
    return table;
}

constexpr EncodeTable BuildEucJpEncode() {
    EncodeTable table{};
    for (int i = 94 * 94 - 1; i >= 0; --i) {
        if (uint16_t u = kJisX0208Decode[i / 94][i % 94]; u >= 0x80) {
            table[u] = static_cast<uint16_t>((0xA1 + i / 94) << 8 | (0xA1 + i % 94));
        }
    }
    for (int i = 93; i >= 0; --i) {
        if (uint16_t u = kEucJpKanaDecode[i]; u >= 0x80) {
            table[u] = static_cast<uint16_t>(0x8EA1 + i);
        }
    }
    for (int i = 94 * 94 - 1; i >= 0; --i) {
        if (uint16_t u = kJisX0212Decode[i / 94][i % 94]; u >= 0x80) {
            table[u] = static_cast<uint16_t>((0x21 + i / 94) << 8 | (0x21 + i % 94));
        }
    }
    for (int b = 127; b >= 0; --b) {
        if (uint16_t u = kEucJpSingleDecode[b]; u >= 0x80) {
            table[u] = static_cast<uint16_t>(b + 0x80);
        }
    }
    ApplyExceptions(table, kEucJpEncodeExceptions);
    return table;
}

constexpr EncodeTable kCp932Encode = BuildCp932Encode();
constexpr EncodeTable kEucJpEncode = BuildEucJpEncode();

constexpr bool IsPrivateUse(Unit u) {
    return u >= 0xE000 && u <= 0xF8FF;
}

// ---- Readers: bytes -> UTF-16 units ----------------------------------------------------------------
// `dropCutOff` decides what happens to a character cut off by the end of the input: dropped (the
// conversion routes) or reported as kBad (the edge conversions, where nothing may vanish silently).

inline bool IsSjisTrail(uint8_t t) {
    return t >= 0x40 && t <= 0xFC && t != 0x7F;
}

inline uint16_t Cp932Pair(uint8_t lead, uint8_t trail) {
    return kCp932PairDecode[lead <= 0x9F ? lead - 0x81 : lead - 0xC1][trail - 0x40];
}

template <class Writer> void ReadCp932(std::string_view in, bool dropCutOff, Writer& writer) {
    const auto* p = reinterpret_cast<const uint8_t*>(in.data());
    const size_t n = in.size();
    size_t i = 0;
    while (i < n) {
        uint8_t b = p[i];
        if (b < 0x80) {
            writer.Put(b);
            ++i;
        } else if (!IsLeadByte(b, kCharsetShiftJis)) {
            writer.Put(kCp932SingleDecode[b - 0x80]);
            ++i;
        } else if (i + 1 == n) {
            if (!dropCutOff) {
                writer.Put(kBad);
            }
            ++i;
        } else if (!IsSjisTrail(p[i + 1])) {
            // The trail byte is read again as a character of its own.
            writer.Put(kBad);
            ++i;
        } else {
            uint16_t u = Cp932Pair(b, p[i + 1]);
            writer.Put(u != 0 ? u : kBad);
            i += 2;
        }
    }
}

inline bool IsEucByte(uint8_t b) {
    return b >= 0xA1 && b <= 0xFE;
}

// The EUC-JP sequences: ASCII; 0x8E + one byte (katakana); 0x8F + two bytes (JIS X 0212); a byte
// 0xA1-0xFE + one byte (JIS X 0208), every byte after the first in 0xA1-0xFE. Other bytes are single.
// Returns the length of a complete sequence, 0 when it is cut off by the end, or minus the length of
// the valid prefix when it is broken: that prefix gives one "?" and reading resumes after it.
inline int EucSequence(const uint8_t* p, size_t left) {
    uint8_t b = p[0];
    int len = b == 0x8F ? 3 : (b == 0x8E || IsEucByte(b)) ? 2 : 1;
    for (int k = 1; k < len; ++k) {
        if (static_cast<size_t>(k) == left) {
            return 0;
        }
        if (!IsEucByte(p[k])) {
            return -k;
        }
    }
    return len;
}

template <class Writer> void ReadEucJp(std::string_view in, bool dropCutOff, Writer& writer) {
    const auto* p = reinterpret_cast<const uint8_t*>(in.data());
    const size_t n = in.size();
    size_t i = 0;
    while (i < n) {
        uint8_t b = p[i];
        if (b < 0x80) {
            writer.Put(b);
            ++i;
            continue;
        }
        int len = EucSequence(p + i, n - i);
        if (len == 0) {
            if (!dropCutOff) {
                writer.Put(kBad);
            }
            break;
        }
        if (len < 0) {
            writer.Put(kBad);
            i += static_cast<size_t>(-len);
            continue;
        }
        uint16_t u = 0;
        if (len == 1) {
            u = kEucJpSingleDecode[b - 0x80];
        } else if (b == 0x8E) {
            u = kEucJpKanaDecode[p[i + 1] - 0xA1];
        } else if (b == 0x8F) {
            u = kJisX0212Decode[p[i + 1] - 0xA1][p[i + 2] - 0xA1];
        } else {
            u = kJisX0208Decode[b - 0xA1][p[i + 1] - 0xA1];
        }
        writer.Put(u != 0 ? u : kBad);
        i += static_cast<size_t>(len);
    }
}

// Strict UTF-8: C0, C1 and F5-FF never lead; trail bytes are 80-BF with the narrower second byte of
// E0 (A0-BF), ED (80-9F), F0 (90-BF) and F4 (80-8F), so no overlong form, no surrogate and nothing
// above U+10FFFF decodes. A broken sequence gives one kBad and reading resumes at the first byte that
// does not continue a valid prefix. Values above U+FFFF become a surrogate pair.
template <class Writer> void ReadUtf8(std::string_view in, bool dropCutOff, Writer& writer) {
    const auto* p = reinterpret_cast<const uint8_t*>(in.data());
    const size_t n = in.size();
    size_t i = 0;
    while (i < n) {
        uint8_t b = p[i];
        if (b < 0x80) {
            writer.Put(b);
            ++i;
            continue;
        }
        int len = 0;
        uint8_t lo = 0x80;
        uint8_t hi = 0xBF;
        Unit value = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
            value = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            value = b & 0x0F;
            lo = b == 0xE0 ? 0xA0 : 0x80;
            hi = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            value = b & 0x07;
            lo = b == 0xF0 ? 0x90 : 0x80;
            hi = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            writer.Put(kBad);
            ++i;
            continue;
        }
        int k = 1;
        for (; k < len; ++k) {
            if (i + static_cast<size_t>(k) == n) {
                break;
            }
            uint8_t t = p[i + static_cast<size_t>(k)];
            if (t < lo || t > hi) {
                break;
            }
            value = value << 6 | (t & 0x3F);
            lo = 0x80;
            hi = 0xBF;
        }
        if (k < len) {
            if (i + static_cast<size_t>(k) < n || !dropCutOff) {
                writer.Put(kBad);
            }
            i += static_cast<size_t>(k);
            continue;
        }
        if (value >= 0x10000) {
            writer.Put(0xD800 + ((value - 0x10000) >> 10));
            writer.Put(0xDC00 + ((value - 0x10000) & 0x3FF));
        } else {
            writer.Put(value);
        }
        i += static_cast<size_t>(len);
    }
}

// Output in chunks: writers ask for room once per character and the chunk is appended to the string
// when it fills, instead of growing the string byte by byte.
class CByteSink {
public:
    explicit CByteSink(std::string& out) : out_(out) {}
    CByteSink(const CByteSink&) = delete;
    CByteSink& operator=(const CByteSink&) = delete;

    [[gnu::always_inline]] void Put(char a) {
        Ensure(1);
        buf_[used_++] = a;
    }
    [[gnu::always_inline]] void Put(char a, char b) {
        Ensure(2);
        buf_[used_++] = a;
        buf_[used_++] = b;
    }
    [[gnu::always_inline]] void Put(char a, char b, char c) {
        Ensure(3);
        buf_[used_++] = a;
        buf_[used_++] = b;
        buf_[used_++] = c;
    }
    [[gnu::always_inline]] void Put(char a, char b, char c, char d) {
        Ensure(4);
        buf_[used_++] = a;
        buf_[used_++] = b;
        buf_[used_++] = c;
        buf_[used_++] = d;
    }
    void Append(std::string_view s) {
        if (s.size() > kSize / 2) {
            Flush();
            out_.append(s);
            return;
        }
        Ensure(s.size());
        s.copy(buf_ + used_, s.size());
        used_ += s.size();
    }
    [[gnu::noinline]] void Flush() {
        out_.append(buf_, used_);
        used_ = 0;
    }

private:
    static constexpr size_t kSize = 4096;

    [[gnu::always_inline]] void Ensure(size_t n) {
        if (kSize - used_ < n) {
            Flush();
        }
    }

    std::string& out_;
    size_t used_ = 0;
    char buf_[kSize];
};

// ---- Writers: UTF-16 units -> bytes ----------------------------------------------------------------

class CUtf8Writer {
public:
    CUtf8Writer(std::string& out, std::string_view replacement) : out_(out), replacement_(replacement) {}

    // The common cases inline; surrogates, kBad and two-byte forms out of line.
    [[gnu::always_inline]] void Put(Unit u) {
        if (pendingHigh_ == 0) [[likely]] {
            if (u < 0x80) {
                out_.Put(static_cast<char>(u));
                return;
            }
            if (u >= 0x800 && u <= 0xFFFF && (u < 0xD800 || u > 0xDFFF)) {
                out_.Put(static_cast<char>(0xE0 | u >> 12), static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
                         static_cast<char>(0x80 | (u & 0x3F)));
                return;
            }
        }
        PutRare(u);
    }

    void Finish() {
        if (pendingHigh_ != 0) {
            out_.Append(replacement_);
            pendingHigh_ = 0;
        }
        out_.Flush();
    }

private:
    [[gnu::noinline]] void PutRare(Unit u) {
        if (pendingHigh_ != 0) {
            Unit high = pendingHigh_;
            pendingHigh_ = 0;
            if (u >= 0xDC00 && u <= 0xDFFF) {
                Unit cp = 0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00);
                out_.Put(static_cast<char>(0xF0 | cp >> 18), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                         static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F)));
                return;
            }
            out_.Append(replacement_);
        }
        if (u < 0x80) {
            out_.Put(static_cast<char>(u));
        } else if (u < 0x800) {
            out_.Put(static_cast<char>(0xC0 | u >> 6), static_cast<char>(0x80 | (u & 0x3F)));
        } else if (u >= 0xD800 && u <= 0xDBFF) {
            pendingHigh_ = u;
        } else if (u > 0xFFFF || (u >= 0xDC00 && u <= 0xDFFF)) {
            // kBad, or a surrogate without its partner: UTF-8 cannot hold it.
            out_.Append(replacement_);
        } else {
            out_.Put(static_cast<char>(0xE0 | u >> 12), static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
                     static_cast<char>(0x80 | (u & 0x3F)));
        }
    }

    CByteSink out_;
    std::string_view replacement_;
    Unit pendingHigh_ = 0;
};

// CP932 and EUC-JP output through their encode tables; each UTF-16 unit on its own, so a character
// above U+FFFF gives two replacements.
class CCp932Writer {
public:
    CCp932Writer(std::string& out, std::string_view replacement) : out_(out), replacement_(replacement) {}

    void Put(Unit u) {
        if (u < 0x80) {
            out_.Put(static_cast<char>(u));
            return;
        }
        if (IsPrivateUse(u)) {
            return;
        }
        uint16_t code = u <= 0xFFFF ? kCp932Encode[u] : 0;
        if (code == 0) {
            out_.Append(replacement_);
        } else if (code < 0x100) {
            out_.Put(static_cast<char>(code));
        } else {
            out_.Put(static_cast<char>(code >> 8), static_cast<char>(code & 0xFF));
        }
    }

    void Finish() { out_.Flush(); }

private:
    CByteSink out_;
    std::string_view replacement_;
};

class CEucJpWriter {
public:
    CEucJpWriter(std::string& out, std::string_view replacement) : out_(out), replacement_(replacement) {}

    void Put(Unit u) {
        if (u < 0x80) {
            out_.Put(static_cast<char>(u));
            return;
        }
        if (IsPrivateUse(u)) {
            return;
        }
        uint16_t code = u <= 0xFFFF ? kEucJpEncode[u] : 0;
        if (code == 0) {
            out_.Append(replacement_);
        } else if (code < 0x100) {
            out_.Put(static_cast<char>(code));
        } else if (code < 0x8000) {
            // JIS X 0212, stored without the high bits.
            out_.Put(static_cast<char>(0x8F), static_cast<char>(code >> 8 | 0x80),
                     static_cast<char>((code & 0xFF) | 0x80));
        } else {
            out_.Put(static_cast<char>(code >> 8), static_cast<char>(code & 0xFF));
        }
    }

    void Finish() { out_.Flush(); }

private:
    CByteSink out_;
    std::string_view replacement_;
};

class CUtf16Collector {
public:
    explicit CUtf16Collector(std::u16string& out) : out_(out) {}
    void Put(Unit u) { out_.push_back(u <= 0xFFFF ? static_cast<char16_t>(u) : u'?'); }
    void Finish() {}

private:
    std::u16string& out_;
};

enum class Charset { Cp932, EucJp, Utf8 };

Charset FromKind(int kind) {
    switch (kind) {
    case kCharsetEucJp:
        return Charset::EucJp;
    case kCharsetUtf8:
        return Charset::Utf8;
    default:
        return Charset::Cp932;
    }
}

template <class Writer> void Read(Charset from, std::string_view in, bool dropCutOff, Writer& writer) {
    switch (from) {
    case Charset::Cp932:
        ReadCp932(in, dropCutOff, writer);
        break;
    case Charset::EucJp:
        ReadEucJp(in, dropCutOff, writer);
        break;
    case Charset::Utf8:
        ReadUtf8(in, dropCutOff, writer);
        break;
    }
    writer.Finish();
}

std::string Transcode(Charset from, Charset to, std::string_view in, bool dropCutOff,
                      std::string_view replacement) {
    std::string out;
    out.reserve(in.size() + in.size() / 2);
    switch (to) {
    case Charset::Cp932: {
        CCp932Writer writer(out, replacement);
        Read(from, in, dropCutOff, writer);
        break;
    }
    case Charset::EucJp: {
        CEucJpWriter writer(out, replacement);
        Read(from, in, dropCutOff, writer);
        break;
    }
    case Charset::Utf8: {
        CUtf8Writer writer(out, replacement);
        Read(from, in, dropCutOff, writer);
        break;
    }
    }
    return out;
}

// ---- Direct conversions by JIS X 0208 row/cell ----------------------------------------------------

// One character between the three JIS-based encodings.
struct JisChar {
    enum Kind : uint8_t { Ascii, Kana, X0208, X0212, Bad } kind;
    uint8_t first;  // the ASCII byte, the katakana byte 0x21-0x5F, or the row 1-94
    uint8_t second; // the cell 1-94
};

// Shift_JIS: lead rows run to 120 (leads F0-FC); only rows 1-94 exist in JIS X 0208, so the others
// are Bad rather than bytes that would overflow past 0xFE or wrap into control codes.
template <class Emit> void ScanSjis(std::string_view in, Emit&& emit) {
    const auto* p = reinterpret_cast<const uint8_t*>(in.data());
    const size_t n = in.size();
    size_t i = 0;
    while (i < n) {
        uint8_t b = p[i];
        if (b < 0x80) {
            emit(JisChar{JisChar::Ascii, b, 0});
            ++i;
        } else if (b >= 0xA1 && b <= 0xDF) {
            emit(JisChar{JisChar::Kana, static_cast<uint8_t>(b - 0x80), 0});
            ++i;
        } else if (!IsLeadByte(b, kCharsetShiftJis)) {
            emit(JisChar{JisChar::Bad, 0, 0});
            ++i;
        } else if (i + 1 == n) {
            ++i;
        } else if (uint8_t t = p[i + 1]; !IsSjisTrail(t)) {
            emit(JisChar{JisChar::Bad, 0, 0});
            ++i;
        } else {
            int pairIndex = b <= 0x9F ? b - 0x81 : b - 0xC1;
            int row = 2 * pairIndex + 1 + (t >= 0x9F ? 1 : 0);
            int cell = t >= 0x9F ? t - 0x9E : t - 0x3F - (t > 0x7F ? 1 : 0);
            if (row <= 94) {
                emit(JisChar{JisChar::X0208, static_cast<uint8_t>(row), static_cast<uint8_t>(cell)});
            } else {
                emit(JisChar{JisChar::Bad, 0, 0});
            }
            i += 2;
        }
    }
}

template <class Emit> void ScanEucJp(std::string_view in, Emit&& emit) {
    const auto* p = reinterpret_cast<const uint8_t*>(in.data());
    const size_t n = in.size();
    size_t i = 0;
    while (i < n) {
        uint8_t b = p[i];
        if (b < 0x80) {
            emit(JisChar{JisChar::Ascii, b, 0});
            ++i;
            continue;
        }
        int len = EucSequence(p + i, n - i);
        if (len == 0) {
            break;
        }
        if (len < 0 || len == 1) {
            emit(JisChar{JisChar::Bad, 0, 0});
            i += static_cast<size_t>(len < 0 ? -len : 1);
            continue;
        }
        if (b == 0x8E) {
            uint8_t k = p[i + 1];
            emit(k <= 0xDF ? JisChar{JisChar::Kana, static_cast<uint8_t>(k - 0x80), 0}
                           : JisChar{JisChar::Bad, 0, 0});
        } else if (b == 0x8F) {
            emit(JisChar{JisChar::X0212, static_cast<uint8_t>(p[i + 1] - 0xA0),
                         static_cast<uint8_t>(p[i + 2] - 0xA0)});
        } else {
            emit(JisChar{JisChar::X0208, static_cast<uint8_t>(b - 0xA0),
                         static_cast<uint8_t>(p[i + 1] - 0xA0)});
        }
        i += static_cast<size_t>(len);
    }
}

// ISO-2022-JP: ESC ( B ASCII, ESC $ B JIS X 0208, ESC ( I katakana, ESC $ ( D JIS X 0212. Any other
// ESC gives Bad and reading goes on after it. In a two-byte mode a pair of bytes 21-7E is one
// character and other bytes (CR, LF) pass as single bytes without changing the mode. Bytes with the
// high bit set do not belong to the encoding. The mode starts as ASCII in every input.
template <class Emit> void ScanJis(std::string_view in, Emit&& emit) {
    const auto* p = reinterpret_cast<const uint8_t*>(in.data());
    const size_t n = in.size();
    auto match = [&](size_t at, std::string_view seq) {
        return n - at >= seq.size() && std::string_view(in.data() + at, seq.size()) == seq;
    };
    enum class Mode { Ascii, Kana, X0208, X0212 } mode = Mode::Ascii;
    auto graphic = [](uint8_t b) { return b >= 0x21 && b <= 0x7E; };
    size_t i = 0;
    while (i < n) {
        uint8_t b = p[i];
        if (b == 0x1B) {
            if (match(i, "\x1B(B")) {
                mode = Mode::Ascii;
                i += 3;
            } else if (match(i, "\x1B$B")) {
                mode = Mode::X0208;
                i += 3;
            } else if (match(i, "\x1B(I")) {
                mode = Mode::Kana;
                i += 3;
            } else if (match(i, "\x1B$(D")) {
                mode = Mode::X0212;
                i += 4;
            } else {
                emit(JisChar{JisChar::Bad, 0, 0});
                ++i;
            }
            continue;
        }
        if (b >= 0x80) {
            emit(JisChar{JisChar::Bad, 0, 0});
            ++i;
        } else if (mode == Mode::Ascii || !graphic(b)) {
            emit(JisChar{JisChar::Ascii, b, 0});
            ++i;
        } else if (mode == Mode::Kana) {
            emit(b <= 0x5F ? JisChar{JisChar::Kana, b, 0} : JisChar{JisChar::Bad, 0, 0});
            ++i;
        } else if (i + 1 == n) {
            ++i;
        } else if (!graphic(p[i + 1])) {
            // The second byte is read again on its own.
            emit(JisChar{JisChar::Bad, 0, 0});
            ++i;
        } else {
            emit(JisChar{mode == Mode::X0208 ? JisChar::X0208 : JisChar::X0212,
                         static_cast<uint8_t>(b - 0x20), static_cast<uint8_t>(p[i + 1] - 0x20)});
            i += 2;
        }
    }
}

void PutSjis(std::string& out, JisChar c) {
    switch (c.kind) {
    case JisChar::Ascii:
        out.push_back(static_cast<char>(c.first));
        break;
    case JisChar::Kana:
        out.push_back(static_cast<char>(c.first + 0x80));
        break;
    case JisChar::X0208: {
        int row = c.first - 1;
        int cell = c.second;
        int lead = row / 2 + (row < 62 ? 0x81 : 0xC1);
        int trail = row % 2 == 1 ? cell + 0x9E : cell + 0x3F + (cell >= 64 ? 1 : 0);
        out.push_back(static_cast<char>(lead));
        out.push_back(static_cast<char>(trail));
        break;
    }
    case JisChar::X0212:
    case JisChar::Bad:
        out.push_back('?');
        break;
    }
}

void PutEucJp(std::string& out, JisChar c) {
    switch (c.kind) {
    case JisChar::Ascii:
        out.push_back(static_cast<char>(c.first));
        break;
    case JisChar::Kana:
        out.push_back(static_cast<char>(0x8E));
        out.push_back(static_cast<char>(c.first + 0x80));
        break;
    case JisChar::X0212:
        out.push_back(static_cast<char>(0x8F));
        [[fallthrough]];
    case JisChar::X0208:
        out.push_back(static_cast<char>(c.first + 0xA0));
        out.push_back(static_cast<char>(c.second + 0xA0));
        break;
    case JisChar::Bad:
        out.push_back('?');
        break;
    }
}

// ISO-2022-JP output starts in ASCII, switches modes with escapes and returns to ASCII at the end.
class CJisWriter {
public:
    explicit CJisWriter(std::string& out) : out_(out) {}

    void Put(JisChar c) {
        switch (c.kind) {
        case JisChar::Ascii:
        case JisChar::Bad:
            // A literal ESC would be read back as an escape sequence, so it cannot pass as text.
            Switch(JisChar::Ascii, "\x1B(B");
            out_.push_back(c.kind == JisChar::Bad || c.first == 0x1B ? '?' : static_cast<char>(c.first));
            break;
        case JisChar::Kana:
            Switch(JisChar::Kana, "\x1B(I");
            out_.push_back(static_cast<char>(c.first));
            break;
        case JisChar::X0208:
        case JisChar::X0212:
            Switch(c.kind, c.kind == JisChar::X0208 ? "\x1B$B" : "\x1B$(D");
            out_.push_back(static_cast<char>(c.first + 0x20));
            out_.push_back(static_cast<char>(c.second + 0x20));
            break;
        }
    }

    void Finish() { Switch(JisChar::Ascii, "\x1B(B"); }

private:
    void Switch(JisChar::Kind mode, std::string_view escape) {
        if (mode_ != mode) {
            out_.append(escape);
            mode_ = mode;
        }
    }

    std::string& out_;
    JisChar::Kind mode_ = JisChar::Ascii;
};

std::string Direct(std::string_view in, Encoding from, Encoding to) {
    std::string out;
    out.reserve(in.size() + 8);
    CJisWriter jis(out);
    auto emit = [&](JisChar c) {
        switch (to) {
        case Encoding::ShiftJis:
            PutSjis(out, c);
            break;
        case Encoding::EucJp:
            PutEucJp(out, c);
            break;
        case Encoding::Jis:
            jis.Put(c);
            break;
        case Encoding::Utf8:
            break;
        }
    };
    switch (from) {
    case Encoding::ShiftJis:
        ScanSjis(in, emit);
        break;
    case Encoding::EucJp:
        ScanEucJp(in, emit);
        break;
    case Encoding::Jis:
        ScanJis(in, emit);
        break;
    case Encoding::Utf8:
        break;
    }
    if (to == Encoding::Jis) {
        jis.Finish();
    }
    return out;
}

template <class Writer> std::string Encode(std::u16string_view text) {
    std::string out;
    Writer writer(out, "?");
    for (char16_t u : text) {
        writer.Put(u);
    }
    writer.Finish();
    return out;
}

} // namespace

std::optional<Encoding> EncodingFromName(std::string_view name) {
    if (name == "sjis") {
        return Encoding::ShiftJis;
    }
    if (name == "euc") {
        return Encoding::EucJp;
    }
    if (name == "jis") {
        return Encoding::Jis;
    }
    if (name == "utf8") {
        return Encoding::Utf8;
    }
    return std::nullopt;
}

std::string ConvertEncoding(std::string_view input, Encoding from, Encoding to) {
    if (from == to) {
        return std::string(input);
    }
    if (from != Encoding::Utf8 && to != Encoding::Utf8) {
        return Direct(input, from, to);
    }
    if (from == Encoding::Jis) {
        return Transcode(Charset::EucJp, Charset::Utf8, Direct(input, Encoding::Jis, Encoding::EucJp), true,
                         "?");
    }
    if (to == Encoding::Jis) {
        return Direct(Transcode(Charset::Utf8, Charset::EucJp, input, true, "?"), Encoding::EucJp,
                      Encoding::Jis);
    }
    auto charset = [](Encoding e) {
        return e == Encoding::ShiftJis ? Charset::Cp932
               : e == Encoding::EucJp  ? Charset::EucJp
                                       : Charset::Utf8;
    };
    return Transcode(charset(from), charset(to), input, true, "?");
}

std::string ToUtf8(std::string_view bytes, int charset, std::string_view replacement) {
    return Transcode(FromKind(charset), Charset::Utf8, bytes, false, replacement);
}

std::string FromUtf8(std::string_view utf8, int charset, std::string_view replacement) {
    return Transcode(Charset::Utf8, FromKind(charset), utf8, false, replacement);
}

std::string MessageInCharset(std::string_view cp932, int charset) {
    const Charset to = FromKind(charset);
    return to == Charset::Cp932 ? std::string(cp932) : Transcode(Charset::Cp932, to, cp932, true, "?");
}

std::optional<char16_t> DecodeCp932Char(uint16_t code) {
    uint8_t lead = static_cast<uint8_t>(code >> 8);
    uint8_t trail = static_cast<uint8_t>(code & 0xFF);
    if (lead == 0) {
        if (trail < 0x80) {
            return static_cast<char16_t>(trail);
        }
        if (IsLeadByte(trail, kCharsetShiftJis)) {
            return std::nullopt;
        }
        return static_cast<char16_t>(kCp932SingleDecode[trail - 0x80]);
    }
    if (!IsLeadByte(lead, kCharsetShiftJis) || !IsSjisTrail(trail)) {
        return std::nullopt;
    }
    uint16_t u = Cp932Pair(lead, trail);
    if (u == 0) {
        return std::nullopt;
    }
    return static_cast<char16_t>(u);
}

std::optional<char16_t> DecodeUtf8Char(std::string_view utf8) {
    // Counts what the strict reader hands out: one character is one unit (or a surrogate pair), no kBad.
    struct CFirstUnit {
        Unit first = kBad;
        int units = 0;
        bool bad = false;
        void Put(Unit u) {
            bad = bad || u == kBad;
            if (units++ == 0) {
                first = u;
            }
        }
    } reader;
    ReadUtf8(utf8, false, reader);
    const bool pair = reader.units == 2 && reader.first >= 0xD800 && reader.first <= 0xDBFF;
    if (reader.bad || !(reader.units == 1 || pair)) {
        return std::nullopt;
    }
    return static_cast<char16_t>(reader.first);
}

std::u16string Cp932ToUtf16(std::string_view bytes) {
    std::u16string out;
    CUtf16Collector collector(out);
    Read(Charset::Cp932, bytes, true, collector);
    return out;
}

std::u16string EucJpToUtf16(std::string_view bytes) {
    std::u16string out;
    CUtf16Collector collector(out);
    Read(Charset::EucJp, bytes, true, collector);
    return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    CUtf16Collector collector(out);
    Read(Charset::Utf8, utf8, true, collector);
    return out;
}

std::string Utf16ToCp932(std::u16string_view text) {
    return Encode<CCp932Writer>(text);
}

std::string Utf16ToEucJp(std::u16string_view text) {
    return Encode<CEucJpWriter>(text);
}

std::string Utf16ToUtf8(std::u16string_view text) {
    return Encode<CUtf8Writer>(text);
}

} // namespace vordane
