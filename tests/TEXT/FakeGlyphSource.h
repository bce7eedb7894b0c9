#pragma once

#include "TEXT/GlyphSource.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vordane::test {

// A glyph source whose output can be written down by hand: ASCII characters are size / 2 pixels wide,
// every other character `size` wide; the ink box fills the cell (from the cell top, size rows) with one
// coverage value. Spaces (U+0020, U+3000) and the characters in `missing` have no glyph.
class CFakeGlyphSource : public IGlyphSource {
public:
    struct Settings {
        uint8_t coverage = 64;         // 0-64, every ink pixel
        std::set<char32_t> missing;    // characters without a glyph
        std::set<std::string> unknown; // face names that cannot be opened
        // Changes the metrics of every opened face (hostile fonts).
        std::function<void(CFontMetrics&, int32_t size)> metrics;
    };

    CFakeGlyphSource() = default;
    explicit CFakeGlyphSource(Settings settings) : settings_(std::move(settings)) {}

    // Faces opened so far, as "face/size/bold/italic".
    std::vector<std::string> opened;

    std::unique_ptr<IGlyphFace> OpenFace(const std::string& utf8Face, int32_t size, bool bold,
                                         bool italic) override {
        opened.push_back(utf8Face + "/" + std::to_string(size) + "/" + (bold ? "b" : "-") +
                         (italic ? "i" : "-"));
        if (settings_.unknown.count(utf8Face) != 0) {
            return nullptr;
        }
        return std::make_unique<CFace>(settings_, size);
    }

    // The ink width the fake gives a character at a size.
    static int32_t InkWidth(char32_t c, int32_t size) { return c < 0x80 ? size / 2 : size; }

private:
    class CFace : public IGlyphFace {
    public:
        CFace(const Settings& settings, int32_t size) : settings_(settings), size_(size) {
            metrics_.averageWidth = size / 2;
            metrics_.ascent = size * 5 / 6;
            metrics_.underlineSize = 1;
            metrics_.underlineRow = size - 2;
            metrics_.strikeoutSize = 1;
            metrics_.strikeoutRow = size / 2;
            if (settings_.metrics) {
                settings_.metrics(metrics_, size);
            }
        }
        const CFontMetrics& Metrics() const override { return metrics_; }
        bool RenderGlyph(char32_t c, CGlyphBitmap& out) override {
            if (c == 0x20 || c == 0x3000 || settings_.missing.count(c) != 0) {
                return false;
            }
            const int32_t w = InkWidth(c, size_);
            pixels_.assign(static_cast<size_t>(w) * static_cast<size_t>(size_), settings_.coverage);
            out.blackBoxX = w;
            out.blackBoxY = size_;
            out.originX = 0;
            out.originY = metrics_.ascent;
            out.cellIncX = w;
            out.rows = pixels_.data();
            out.pitch = w;
            return w > 0;
        }

    private:
        const Settings& settings_;
        int32_t size_;
        CFontMetrics metrics_;
        std::vector<uint8_t> pixels_;
    };

    Settings settings_;
};

} // namespace vordane::test
