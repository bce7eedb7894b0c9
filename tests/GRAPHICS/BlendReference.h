/*
 * Computes, one pixel at a time, what each blend mode leaves in a 4-byte destination from a 1- or
 * 4-byte source, an opacity and a colour key. Mode 3 is handled first, for every format, as a
 * keyed copy or lerp. Every other mode returns early for format 0, for modes outside 0..4, for an
 * opaque format-1 copy and for a format-2 pixel whose source alpha is 0. Otherwise each of the
 * three colour channels is computed by a formula chosen by whether the format is 2, which weights
 * by the source's fourth byte, and by whether the opacity is 255.
 */
#pragma once

// A plain transcription of the software back end's blend table, one pixel at a time, kept apart from the
// engine's loops so that the two can be compared byte for byte.

#include <cstdint>

namespace blendref {

// Clamps only from above: every sum passed in here is non-negative, since t * dc / 256 never
// exceeds t.
inline int Sat(int v) {
    return v > 255 ? 255 : v;
}

// s: source pixel (1 byte for format 0, else 4), d: destination pixel (4 bytes), a: opacity 0..255.
inline void BlendPixel(int mode, int format, int a, uint32_t key, const uint8_t* s, uint8_t* d) {
    // The key is compared with the source colour read low byte first (or the single grey byte);
    // the source's fourth byte plays no part. A grey source is drawn only by this mode, with its
    // one byte used for all three channels.
    if (mode == 3) {
        uint32_t value = format == 0 ? s[0] : (uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16);
        if (value == key) {
            return;
        }
        for (int c = 0; c < 3; ++c) {
            int sc = format == 0 ? s[0] : s[c];
            if (a == 255) {
                d[c] = uint8_t(sc);
            } else {
                // The shift of a negative product rounds down: for a = 128, sc = 0, dc = 200 it
                // gives -25600 >> 8 = -100, so d becomes 100.
                d[c] = uint8_t(d[c] + (a * (sc - d[c]) >> 8));
            }
        }
        return;
    }
    // Reached only for modes other than 3, so a grey source or an unknown mode leaves the
    // destination untouched.
    if (format == 0 || mode < 0 || mode > 4) {
        return;
    }
    // This is the only path that writes the fourth destination byte; every other path changes
    // channels 0..2 only.
    if (format == 1 && mode == 0 && a == 255) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = s[3];
        return;
    }
    // The source's fourth byte is read for formats 1 and 2, but only format 2 uses it.
    const int A = s[3];
    // A fully transparent format-2 pixel changes nothing, in every mode.
    if (format == 2 && A == 0) {
        return;
    }
    for (int c = 0; c < 3; ++c) {
        int sc = s[c];
        int dc = d[c];
        int r = dc;
        // Format 2 at full opacity weights the source by A. For example, sc = 200, dc = 100, A =
        // 128 in mode 0 gives 100 + (100 * 128 >> 8) = 150.
        if (format == 2 && a == 255) {
            switch (mode) {
            case 0:
                r = dc + ((sc - dc) * A >> 8);
                break;
            case 1:
                r = Sat(dc + sc * A / 256);
                break;
            case 2:
                // Multiplying by white still darkens by one step: sc = 255, A = 255, dc = 200
                // gives 200 * 255 >> 8 = 199.
                r = dc * (255 - ((255 - sc) * A >> 8)) >> 8;
                break;
            case 4: {
                int t = sc * A / 256;
                r = Sat(dc + t - t * dc / 256);
                break;
            }
            }
        } else if (format == 2) {
            switch (mode) {
            case 0:
                r = dc + (((a * (sc - dc) >> 8) * A) >> 8);
                break;
            case 1:
                r = Sat(dc + ((a * sc >> 8) * A >> 8));
                break;
            case 2:
                r = dc * (255 - (((a * (255 - sc)) >> 8) * A >> 8)) >> 8;
                break;
            case 4: {
                int t = (a * sc >> 8) * A >> 8;
                r = Sat(dc + t - (t * dc >> 8));
                break;
            }
            }
        } else if (a == 255) {
            switch (mode) {
            case 1:
                r = Sat(dc + sc);
                break;
            case 2:
                r = dc * sc >> 8;
                break;
            case 4:
                // Screen of 128 over 128 gives 128 + 128 - 16384 / 256 = 192.
                r = Sat(dc + sc - sc * dc / 256);
                break;
            }
        } else {
            switch (mode) {
            case 0:
                r = dc + (a * (sc - dc) >> 8);
                break;
            case 1:
                r = Sat(dc + (a * sc >> 8));
                break;
            case 2:
                r = dc * (255 - (a * (255 - sc) >> 8)) >> 8;
                break;
            case 4: {
                int t = a * sc >> 8;
                r = Sat(dc + t - (t * dc >> 8));
                break;
            }
            }
        }
        // Writing r back as uint8_t is exact, because every formula stays within 0..255 for byte
        // inputs and the range 0..255 of a.
        d[c] = uint8_t(r);
    }
}

} // namespace blendref
