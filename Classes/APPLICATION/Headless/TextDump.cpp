/*
 * Turns the laid-out lines of every message layer into JSON text, one record per layer, and
 * appends it to a file at each wait. PageLinesJson walks each layer's renderer, lays it out if
 * needed, joins each line's block texts and pairs them with rounded extent coordinates.
 * CTextDump::Write feeds it a running wait counter and flushes; if Open did not succeed, the
 * stream is not open and Write returns false.
 */
#include "APPLICATION/Headless/TextDump.h"

#include "APPLICATION/Json.h"
#include "RESOURCE/CodePage.h"
#include "TEXT/MessageLayers.h"

#include <cmath>

namespace vordane {

std::string PageLinesJson(CMessageLayers& layers, uint64_t wait, int32_t state, uint64_t frame, int charset) {
    std::string out;
    for (const auto& [name, layer] : layers.Layers()) {
        CLinkableTextRenderer& renderer = *layer.renderer;
        // Layout waits for the next frame; the positions are wanted now.
        if (!renderer.IsLaidOut()) {
            renderer.Layout();
        }
        std::string lines;
        for (const auto& line : renderer.GetLines()) {
            // Lines for which GetRestExtent gives no extent are left out of the record.
            const std::optional<CTextRenderer::COneLine::CExtent> extent = line->GetRestExtent();
            if (!extent) {
                continue;
            }
            std::string text;
            for (const auto& block : line->GetBlocks()) {
                text += block->GetText();
            }
            lines += lines.empty() ? "{\"text\":" : ",{\"text\":";
            AppendJsonString(lines, ToUtf8(text, charset, "\xEF\xBF\xBD"));
            // Coordinates are rounded to the nearest integer, halves away from zero, so 12.5
            // becomes 13.
            lines += ",\"x\":" + std::to_string(std::lround(extent->x)) +
                     ",\"y\":" + std::to_string(std::lround(extent->y)) +
                     ",\"width\":" + std::to_string(std::lround(extent->length)) + "}";
        }
        // A layer whose lines were all skipped writes nothing, so no record has an empty lines
        // array.
        if (lines.empty()) {
            continue;
        }
        out += "{\"wait\":" + std::to_string(wait) + ",\"state\":" + std::to_string(state) +
               ",\"frame\":" + std::to_string(frame) + ",\"layer\":";
        AppendJsonString(out, ToUtf8(name, charset, "\xEF\xBF\xBD"));
        out += ",\"lines\":[" + lines + "]}\n";
    }
    return out;
}

bool CTextDump::Open(const std::string& path) {
    out_.open(path, std::ios::binary | std::ios::trunc);
    return out_.is_open();
}

bool CTextDump::Write(CMessageLayers& layers, int32_t state, uint64_t frame, int charset) {
    // waits_ counts the calls, so the first group is wait 0 and the next is wait 1, whatever the
    // layers hold.
    out_ << PageLinesJson(layers, waits_++, state, frame, charset);
    // Flushing after each group keeps every group written so far complete in the file.
    return static_cast<bool>(out_.flush());
}

} // namespace vordane
