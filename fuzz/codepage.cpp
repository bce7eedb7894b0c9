// Every conversion route of the code-page module on arbitrary bytes: no crash, well-formed output in
// the target encoding, and no ASCII byte that the input did not hold (a broken multi-byte sequence
// must never turn into a quote, a bracket or a backslash).

#include "RESOURCE/CodePage.h"
#include "RESOURCE/CharSet.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace vordane;

namespace {

void CheckAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "codepage fuzz: check on line %d failed\n", line);
        std::abort();
    }
}
#define Check(ok) CheckAt((ok), __LINE__)

// Strict UTF-8, written independently of the module.
bool ValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<uint8_t>(s[i]);
        size_t len = b < 0x80                 ? 1
                     : b >= 0xC2 && b <= 0xDF ? 2
                     : b >= 0xE0 && b <= 0xEF ? 3
                     : b >= 0xF0 && b <= 0xF4 ? 4
                                              : 0;
        if (len == 0 || i + len > s.size()) {
            return false;
        }
        uint32_t cp = len == 1 ? b : b & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) {
            auto t = static_cast<uint8_t>(s[i + k]);
            if ((t & 0xC0) != 0x80) {
                return false;
            }
            cp = cp << 6 | (t & 0x3F);
        }
        static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += len;
    }
    return true;
}

// CP932 output: pairs with a lead and a valid trail, katakana, ASCII; nothing else.
bool ValidSjis(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        auto b = static_cast<uint8_t>(s[i]);
        if (b < 0x80 || (b >= 0xA1 && b <= 0xDF)) {
            continue;
        }
        if (!IsLeadByte(b, kCharsetShiftJis) || i + 1 == s.size()) {
            return false;
        }
        auto t = static_cast<uint8_t>(s[++i]);
        if (t < 0x40 || t > 0xFC || t == 0x7F) {
            return false;
        }
    }
    return true;
}

bool EucByte(uint8_t b) {
    return b >= 0xA1 && b <= 0xFE;
}

// EUC-JP output; C1 controls are allowed only when `c1` (they come from UTF-8 U+0080-U+009F).
bool ValidEuc(std::string_view s, bool c1) {
    for (size_t i = 0; i < s.size(); ++i) {
        auto b = static_cast<uint8_t>(s[i]);
        if (b < 0x80) {
            continue;
        }
        size_t len = b == 0x8F ? 3 : (b == 0x8E || EucByte(b)) ? 2 : 1;
        if (len == 1) {
            if (!c1 || b > 0x9F) {
                return false;
            }
            continue;
        }
        if (i + len > s.size()) {
            return false;
        }
        for (size_t k = 1; k < len; ++k) {
            if (!EucByte(static_cast<uint8_t>(s[i + k]))) {
                return false;
            }
        }
        if (b == 0x8E && static_cast<uint8_t>(s[i + 1]) > 0xDF) {
            return false;
        }
        i += len - 1;
    }
    return true;
}

// ISO-2022-JP output: 7-bit, known escapes only, pairs of 21-7E in two-byte modes, 21-5F in the
// katakana mode, and back in ASCII at the end. Returns the ASCII-mode bytes through `ascii`.
bool ValidJis(std::string_view s, std::string* ascii) {
    enum { Ascii, Kana, Double } mode = Ascii;
    for (size_t i = 0; i < s.size(); ++i) {
        auto b = static_cast<uint8_t>(s[i]);
        if (b >= 0x80) {
            return false;
        }
        std::string_view rest = s.substr(i);
        if (b == 0x1B) {
            if (rest.substr(0, 3) == "\x1B(B") {
                mode = Ascii;
            } else if (rest.substr(0, 3) == "\x1B(I") {
                mode = Kana;
            } else if (rest.substr(0, 3) == "\x1B$B" || rest.substr(0, 4) == "\x1B$(D") {
                mode = Double;
                i += rest[2] == '(' ? 1 : 0;
            } else {
                return false;
            }
            i += 2;
            continue;
        }
        if (mode == Ascii) {
            ascii->push_back(static_cast<char>(b));
        } else if (mode == Kana) {
            if (b < 0x21 || b > 0x5F) {
                return false;
            }
        } else {
            if (i + 1 == s.size() || b < 0x21 || b > 0x7E || s[i + 1] < 0x21 || s[i + 1] > 0x7E) {
                return false;
            }
            ++i;
        }
    }
    return mode == Ascii;
}

// The ASCII characters of a text: every byte below 0x80, except that in Shift_JIS the trail byte of
// a lead byte is part of its pair.
std::string AsciiChars(std::string_view s, Encoding enc) {
    std::string ascii;
    for (size_t i = 0; i < s.size(); ++i) {
        auto b = static_cast<uint8_t>(s[i]);
        if (b < 0x80) {
            ascii.push_back(static_cast<char>(b));
        } else if (enc == Encoding::ShiftJis && IsLeadByte(b, kCharsetShiftJis) && i + 1 < s.size()) {
            auto t = static_cast<uint8_t>(s[i + 1]);
            i += t >= 0x40 && t <= 0xFC && t != 0x7F ? 1 : 0;
        }
    }
    return ascii;
}

// Every ASCII character of the output other than "?" must have been an ASCII character of the input;
// `oneWay` allows the backslash and tilde that U+00A5 and U+203E become.
bool NoAsciiFromNowhere(std::string_view in, Encoding from, std::string_view outAscii, bool oneWay) {
    std::array<int, 128> count{};
    for (char c : AsciiChars(in, from)) {
        ++count[static_cast<uint8_t>(c)];
    }
    for (char c : outAscii) {
        auto b = static_cast<uint8_t>(c);
        if (b == '?' || (oneWay && (b == '\\' || b == '~'))) {
            continue;
        }
        if (--count[b] < 0) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    const Encoding all[] = {Encoding::ShiftJis, Encoding::EucJp, Encoding::Jis, Encoding::Utf8};
    bool hasEsc = in.find('\x1B') != std::string_view::npos;
    for (Encoding from : all) {
        for (Encoding to : all) {
            if (from == to) {
                continue;
            }
            std::string out = ConvertEncoding(in, from, to);
            switch (to) {
            case Encoding::Utf8:
                Check(ValidUtf8(out));
                Check(NoAsciiFromNowhere(in, from, AsciiChars(out, to), false));
                break;
            case Encoding::ShiftJis:
                Check(ValidSjis(out));
                Check(NoAsciiFromNowhere(in, from, AsciiChars(out, to), from == Encoding::Utf8));
                break;
            case Encoding::EucJp:
                Check(ValidEuc(out, from == Encoding::Utf8));
                Check(NoAsciiFromNowhere(in, from, AsciiChars(out, to), from == Encoding::Utf8));
                break;
            case Encoding::Jis: {
                std::string ascii;
                Check(ValidJis(out, &ascii));
                Check(NoAsciiFromNowhere(in, from, ascii, from == Encoding::Utf8));
                break;
            }
            }
        }
    }

    // The direct routes agree with each other and settle after one pass.
    std::string viaEuc = ConvertEncoding(ConvertEncoding(in, Encoding::ShiftJis, Encoding::EucJp),
                                         Encoding::EucJp, Encoding::ShiftJis);
    if (!hasEsc) {
        std::string viaJis = ConvertEncoding(ConvertEncoding(in, Encoding::ShiftJis, Encoding::Jis),
                                             Encoding::Jis, Encoding::ShiftJis);
        Check(viaEuc == viaJis);
    }
    Check(ConvertEncoding(ConvertEncoding(viaEuc, Encoding::ShiftJis, Encoding::EucJp), Encoding::EucJp,
                          Encoding::ShiftJis) == viaEuc);

    // Edge conversions: UTF-8 out is always valid, and valid UTF-8 passes unchanged.
    const std::string_view fffd = "\xEF\xBF\xBD";
    for (int charset : {kCharsetShiftJis, kCharsetEucJp, kCharsetUtf8}) {
        std::string utf8 = ToUtf8(in, charset, fffd);
        Check(ValidUtf8(utf8));
        std::string back = FromUtf8(in, charset, "?");
        if (charset == kCharsetShiftJis) {
            Check(ValidSjis(back));
        }
        if (charset == kCharsetUtf8) {
            Check(ValidUtf8(FromUtf8(in, charset, fffd)));
        }
    }
    if (ValidUtf8(in)) {
        Check(ToUtf8(in, kCharsetUtf8, fffd) == in);
        Check(Utf16ToUtf8(Utf8ToUtf16(in)) == in);
        Check(ConvertEncoding(in, Encoding::Utf8, Encoding::ShiftJis) == FromUtf8(in, kCharsetShiftJis));
    }
    for (size_t i = 0; i + 1 < size; i += 2) {
        (void)DecodeCp932Char(static_cast<uint16_t>(data[i] << 8 | data[i + 1]));
    }
    return 0;
}
