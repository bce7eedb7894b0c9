/*
 * Runs the var tag. It needs a name parameter; it stores a literal data value under that name, or
 * else looks up the system parameter in a table of operations and runs the matching one. Each
 * operation gets a CVarContext that wraps the host, the block's parameters and the variable store.
 * Each operation writes its result under the name: a single value, members such as name.year, or
 * an array of name.0 onward together with name.size. Text results go through StoreText, which
 * drops any text longer than kMaxTextBytes. Errors are reported through the host with the current
 * file name and the block's line.
 */
#include "SCRIPT/VarTag.h"

#include "RESOURCE/CharSet.h"
#include "RESOURCE/CodePage.h"
#include "RESOURCE/Numbers.h"
#include "SCRIPT/ScriptBlock.h"
#include "SCRIPT/VarStrings.h"
#include "SCRIPT/VdsVariables.h"

#include <zlib.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace vordane {
namespace {

// "%s(%d): position...": position plus length exceeds the length of source.
constexpr char kSubstrRange[] =
    "%s(%d): "
    "position\x83p\x83\x89\x83\x81\x81[\x83^\x82\xC6length\x83p\x83\x89\x83\x81\x81[\x83^\x82\xCC\x8D\x87"
    "\x8Cv\x82\xAA\x81"
    "Asource\x83p\x83\x89\x83\x81\x81[\x83^"
    "\x82\xCC\x92\xB7\x82\xB3\x82\xF0\x92\xB4\x82\xA6\x82\xC4\x82\xA2\x82\xDC"
    "\x82\xB7\x81"
    "B";
// "...変換元文字コード(from)または変換先文字コード(to)の指定がありません。": from or to not given.
constexpr char kConvertMissing[] = "%s(%d): [var system=\"convert_encoding\"] "
                                   "\x95\xCF\x8A\xB7\x8C\xB3\x95\xB6\x8E\x9A\x83R\x81[\x83h(from)\x82"
                                   "\xDC\x82\xBD\x82\xCD\x95\xCF\x8A\xB7\x90\xE6\x95\xB6\x8E\x9A\x83R\x81["
                                   "\x83h(to)\x82\xCC\x8Ew\x92\xE8\x82\xAA"
                                   "\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81"
                                   "B";
// "...変換先文字コード(to)に未知の文字コードが指定されています。": unknown target encoding.
constexpr char kConvertUnknownTo[] = "%s(%d): [var system=\"convert_encoding\"] "
                                     "\x95\xCF\x8A\xB7\x90\xE6\x95\xB6\x8E\x9A\x83R\x81[\x83h(to)\x82\xC9"
                                     "\x96\xA2\x92m\x82\xCC\x95\xB6\x8E\x9A\x83R\x81["
                                     "\x83h\x82\xAA\x8Ew\x92\xE8\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82"
                                     "\xDC\x82\xB7\x81"
                                     "B";
// "...変換元文字コード(from)に未知の文字コードが指定されています。": unknown source encoding.
constexpr char kConvertUnknownFrom[] = "%s(%d): [var system=\"convert_encoding\"] "
                                       "\x95\xCF\x8A\xB7\x8C\xB3\x95\xB6\x8E\x9A\x83R\x81[\x83h(from)\x82"
                                       "\xC9\x96\xA2\x92m\x82\xCC\x95\xB6\x8E\x9A\x83R\x81["
                                       "\x83h\x82\xAA\x8Ew\x92\xE8\x82\xB3\x82\xEA\x82\xC4\x82\xA2"
                                       "\x82\xDC\x82\xB7\x81"
                                       "B";

// Level passed to the host's VReport for each report made here.
constexpr int kReportError = 1;
// FileCrc reads files in chunks of this many bytes (1 MiB).
constexpr size_t kCrcBlock = 1u << 20;

// One run of the tag: the host, the block's parameters and the receiving name.
class CVarContext {
public:
    // Holds references to the host, the block and the host's variable store, so a context must not
    // outlive the tag call that builds it.
    CVarContext(IVarTagHost& host, const CScriptBlock& block, std::string name)
        : host_(host), block_(block), vars_(host.Variables()), name_(std::move(name)) {}

    const std::string* Param(const char* key) const { return block_.parameters.Find(key); }
    std::string Text(const char* key, std::string_view fallback = {}) const {
        return block_.parameters.Text(key, fallback);
    }
    int32_t Number(const char* key) const { return block_.parameters.Integer(key); }
    // Present and not exactly "0".
    bool Flag(const char* key) const { return block_.parameters.Flag(key); }

    // Forwards the variadic arguments to the host's VReport at kReportError. The format attribute
    // lets the compiler check each call against its printf format.
    void __attribute__((format(printf, 2, 3))) Report(const char* format, ...) {
        va_list args;
        va_start(args, format);
        host_.VReport(kReportError, format, args);
        va_end(args);
    }
    // Returns the c_str of the host's current file name, used as the %s of each report.
    const char* File() { return host_.CurrentFileName().c_str(); }
    int Line() const { return block_.line; }

    IVarTagHost& Host() { return host_; }
    CVdsVariables& Vars() { return vars_; }
    const std::string& Name() const { return name_; }
    // Example: with the name v, Member("size") gives v.size and Element(3) gives v.3.
    std::string Member(std::string_view suffix) const {
        std::string s = name_;
        s += '.';
        s += suffix;
        return s;
    }
    std::string Element(int64_t i) const { return Member(std::to_string(i)); }

    // Stores a text result, unless it is longer than kMaxTextBytes: then nothing is stored, so
    // repeating an operation that grows its text cannot grow a variable without end.
    void StoreText(std::string text) {
        if (text.size() <= kMaxTextBytes) {
            vars_.SetString(name_, text);
        }
    }
    // The same without change flags.
    void StoreTextDirect(std::string text) {
        if (text.size() <= kMaxTextBytes) {
            vars_.StoreDirect(name_, std::move(text));
        }
    }

    // Sets name.0 through name.N-1 and then name.size to N, reusing one buffer for the element
    // names. Elements of an earlier, longer array under the same name are not removed here, so
    // readers go by name.size.
    void StoreArray(const std::vector<std::string>& elements) {
        std::string element = name_ + ".";
        const size_t stem = element.size();
        for (size_t i = 0; i < elements.size(); ++i) {
            element.resize(stem);
            element += std::to_string(i);
            vars_.SetString(element, elements[i]);
        }
        vars_.SetInteger(Member("size"), static_cast<int32_t>(elements.size()));
    }

private:
    IVarTagHost& host_;
    const CScriptBlock& block_;
    CVdsVariables& vars_;
    std::string name_;
};

void VarExist(CVarContext& c) {
    const std::string target = c.Text("target");
    bool exists;
    // With local, only the innermost scope's own variables count, and no scope at all gives 0.
    // Otherwise the whole store is searched through Find.
    if (c.Flag("local")) {
        CVdsVariables* top = c.Vars().TopScope();
        exists = top && top->FindOwn(target);
    } else {
        exists = c.Vars().Find(target) != nullptr;
    }
    c.Vars().SetInteger(c.Name(), exists ? 1 : 0);
}

void Array(CVarContext& c) {
    // Only sets name.size to 0; existing elements are left as they are.
    c.Vars().SetInteger(c.Member("size"), 0);
}

void Random(CVarContext& c) {
    const int32_t min = c.Number("min");
    const int32_t max = c.Number("max");
    const auto r = static_cast<int32_t>(c.Host().Random().Next16());
    int32_t value = r;
    // With min and max both 0 the raw value is stored, so a range of just 0 cannot be asked for.
    // Example: min 1 and max 6 give span 6 and the value r % 6 + 1, from 1 to 6.
    if (min != 0 || max != 0) {
        // The span is computed modulo 2^32; an empty span (max = min - 1, or the whole 32-bit range)
        // gives min instead of a division by zero. A negative span keeps C's remainder.
        const auto span = static_cast<int32_t>(static_cast<uint32_t>(max) - static_cast<uint32_t>(min) + 1u);
        value = span == 0
                    ? min
                    : static_cast<int32_t>(static_cast<uint32_t>(r % span) + static_cast<uint32_t>(min));
    }
    c.Vars().SetInteger(c.Name(), value);
}

void Length(CVarContext& c) {
    // Counts bytes, so a two-byte character counts as 2.
    c.Vars().SetInteger(c.Name(), static_cast<int32_t>(c.Text("source").size()));
}

void Find(CVarContext& c) {
    // Stores the byte offset of the first match, or -1 when there is none. An empty search string
    // is found at 0.
    const size_t at = c.Text("source").find(c.Text("string"));
    c.Vars().SetInteger(c.Name(), at == std::string::npos ? -1 : static_cast<int32_t>(at));
}

void SubstrOp(CVarContext& c) {
    std::optional<std::string> part = Substr(c.Text("source"), c.Number("position"), c.Number("length"));
    if (!part) {
        // Out of range: the error is reported and the variable keeps its old value.
        c.Report(kSubstrRange, c.File(), c.Line());
        return;
    }
    c.StoreText(std::move(*part));
}

void Implode(CVarContext& c) {
    const std::string* source = c.Param("source");
    if (!source) {
        return;
    }
    const std::string delimiter = c.Text("delimiter", ",");
    // source names an array variable, and its element count comes from source.size. A count of 0
    // or below runs no loop and stores the empty text.
    const int32_t count = c.Vars().GetInteger(*source + ".size");
    if (count > static_cast<int32_t>(kMaxArrayElements)) {
        return;
    }
    std::string joined;
    std::string element = *source + ".";
    const size_t stem = element.size();
    // Missing elements add nothing but still get their delimiter: with size 3 and no element 1, a
    // and c join as a,,c.
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0) {
            joined += delimiter;
        }
        element.resize(stem);
        element += std::to_string(i);
        if (const CVariant* v = c.Vars().Find(element)) {
            joined += v->GetString();
        }
        // Stops without storing once the text passes kMaxTextBytes, so an oversized join leaves
        // the variable unchanged.
        if (joined.size() > kMaxTextBytes) {
            return;
        }
    }
    c.StoreText(std::move(joined));
}

void ExplodeOp(CVarContext& c) {
    const std::string* source = c.Param("source");
    if (!source) {
        return;
    }
    // The delimiter defaults to a comma and the escape to a backslash. A result over
    // kMaxArrayElements stores nothing.
    auto elements = Explode(*source, c.Text("delimiter", ","), c.Text("escape", "\\"));
    if (elements) {
        c.StoreArray(*elements);
    }
}

void ConvertEncodingOp(CVarContext& c) {
    const std::string* from = c.Param("from");
    const std::string* to = c.Param("to");
    if (!from || !to) {
        c.Report(kConvertMissing, c.File(), c.Line());
        return;
    }
    std::optional<Encoding> target = EncodingFromName(*to);
    // The checks run in order: both names given, then a known target, then a known source. A
    // target equal to the source name is reported as an unknown target, so a same-to-same
    // conversion stores nothing.
    if (!target || *to == *from) {
        c.Report(kConvertUnknownTo, c.File(), c.Line());
        return;
    }
    std::optional<Encoding> origin = EncodingFromName(*from);
    if (!origin) {
        c.Report(kConvertUnknownFrom, c.File(), c.Line());
        return;
    }
    c.StoreText(ConvertEncoding(c.Text("source"), *origin, *target));
}

void ToUtf8Op(CVarContext& c) {
    // Fixed directions with no name checks; the result still goes through the length cap.
    c.StoreText(ConvertEncoding(c.Text("source"), Encoding::ShiftJis, Encoding::Utf8));
}

void ToSjisOp(CVarContext& c) {
    c.StoreText(ConvertEncoding(c.Text("source"), Encoding::Utf8, Encoding::ShiftJis));
}

void UrlEncodeOp(CVarContext& c) {
    c.StoreText(UrlEncode(c.Text("source")));
}

void UrlDecodeOp(CVarContext& c) {
    c.StoreText(UrlDecode(c.Text("source")));
}

void Base64EncodeOp(CVarContext& c) {
    c.StoreText(Base64Encode(c.Text("source")));
}

void HmacOp(CVarContext& c) {
    // Stored with SetString rather than StoreText: the result is empty or a short digest, so it
    // has no size check.
    c.Vars().SetString(c.Name(), HmacSha1Base64(c.Text("message"), c.Text("key")));
}

void Date(CVarContext& c) {
    IWallClock& clock = c.Host().WallClock();
    // All six members come from one reading of Now, so they describe the same moment.
    const CLocalTime t = clock.LocalTime(clock.Now());
    CVdsVariables& vars = c.Vars();
    vars.SetInteger(c.Member("year"), t.year);
    vars.SetInteger(c.Member("month"), t.month);
    vars.SetInteger(c.Member("day"), t.day);
    vars.SetInteger(c.Member("hour"), t.hour);
    vars.SetInteger(c.Member("minute"), t.minute);
    vars.SetInteger(c.Member("second"), t.second);
}

void UnixTime(CVarContext& c) {
    // Kept 32-bit: after 2038-01-19 the value wraps negative, as the scripts' variables are 32-bit.
    c.Vars().SetInteger(c.Name(), static_cast<int32_t>(static_cast<uint32_t>(c.Host().WallClock().Now())));
}

void Os(CVarContext& c) {
    c.Vars().SetString(c.Name(), "windows"); // kept: scripts branch on it
}

void ScreenWidth(CVarContext& c) {
    IWindow& w = c.Host().Window();
    // When the window is turned, width and height are swapped; ScreenHeight does the same the
    // other way round.
    c.Vars().SetInteger(c.Name(), w.IsTurned() ? w.ScreenHeight() : w.ScreenWidth());
}

void ScreenHeight(CVarContext& c) {
    IWindow& w = c.Host().Window();
    c.Vars().SetInteger(c.Name(), w.IsTurned() ? w.ScreenWidth() : w.ScreenHeight());
}

void FullScreen(CVarContext& c) {
    c.Vars().SetInteger(c.Name(), c.Host().Window().IsFullScreen() ? 1 : 0);
}

void GetMessageTags(CVarContext& c) {
    std::vector<std::string> tags;
    // Nothing is stored when the host reports failure, so an earlier array under the name stays.
    if (c.Host().MessageLayers().GetMessageTags(c.Text("id"), c.Flag("allfont"), tags)) {
        c.StoreArray(tags);
    }
}

void GetBacklogSize(CVarContext& c) {
    c.Vars().SetInteger(c.Name(), c.Host().Backlog().PageCount());
}

void GetBacklogTags(CVarContext& c) {
    const int32_t page = c.Number("page");
    IBacklog& backlog = c.Host().Backlog();
    std::vector<std::string> tags;
    // A page outside 0 to PageCount - 1 stores nothing, without asking the backlog.
    if (page >= 0 && page < backlog.PageCount() && backlog.GetPageTags(page, c.Flag("allfont"), tags)) {
        c.StoreArray(tags);
    }
}

void GetLayerInfo(CVarContext& c) {
    // With style map the layers are keyed by id instead of index, so the name L and a layer bg
    // give L.bg.left. name.size is set in both styles, and two layers with one id write the same
    // members, the later one winning.
    const bool map = c.Text("style") == "map";
    const std::vector<CLayerInfo> layers = c.Host().LayerTree().CollectLayerInfo();
    CVdsVariables& vars = c.Vars();
    vars.SetInteger(c.Member("size"), static_cast<int32_t>(layers.size()));
    for (size_t i = 0; i < layers.size(); ++i) {
        const CLayerInfo& layer = layers[i];
        const std::string key = c.Member(map ? layer.id : std::to_string(i)) + ".";
        vars.SetString(key + "id", layer.id);
        vars.SetInteger(key + "left", layer.left);
        vars.SetInteger(key + "top", layer.top);
        vars.SetInteger(key + "width", layer.width);
        vars.SetInteger(key + "height", layer.height);
        vars.SetInteger(key + "alpha", layer.alpha);
        vars.SetInteger(key + "xscale", layer.xscale);
        vars.SetInteger(key + "yscale", layer.yscale);
        vars.SetInteger(key + "rotate", layer.rotate);
        vars.SetInteger(key + "layermode", layer.layermode);
        vars.SetInteger(key + "visible", layer.visible ? 1 : 0);
    }
}

void GetSoundInfo(CVarContext& c) {
    ISoundSystem& sound = c.Host().SoundSystem();
    std::vector<CSoundChannelInfo> channels = sound.Channels();
    // Byte order of the names (std::string compares bytes as unsigned).
    std::stable_sort(channels.begin(), channels.end(),
                     [](const CSoundChannelInfo& a, const CSoundChannelInfo& b) { return a.id < b.id; });
    CVdsVariables& vars = c.Vars();
    // Besides the channel array, name.playing holds whether music is playing.
    vars.SetInteger(c.Member("playing"), sound.IsMusicPlaying() ? 1 : 0);
    vars.SetInteger(c.Member("size"), static_cast<int32_t>(channels.size()));
    for (size_t i = 0; i < channels.size(); ++i) {
        const std::string key = c.Element(static_cast<int64_t>(i)) + ".";
        vars.SetString(key + "id", channels[i].id);
        vars.SetInteger(key + "playing", channels[i].playing ? 1 : 0);
        vars.SetInteger(key + "gain", channels[i].gain);
    }
}

void FileExist(CVarContext& c) {
    // The save flag is passed through to the host's Exists.
    const bool exists = c.Host().Files().Exists(c.Text("file"), c.Flag("save"));
    c.Vars().SetInteger(c.Name(), exists ? 1 : 0);
}

void FileUpdateTime(CVarContext& c) {
    std::optional<int64_t> mtime = c.Host().Files().LastWriteTime(c.Text("file"));
    // Stored directly: no change flags.
    if (!mtime) {
        // A missing file stores the noexist text, which is empty when not given, and this skips
        // the length cap.
        c.Vars().StoreDirect(c.Name(), c.Text("noexist"));
        return;
    }
    const CLocalTime t = c.Host().WallClock().LocalTime(*mtime);
    // The placeholders are matched by the charset of the variable store.
    c.StoreTextDirect(FormatFileTime(c.Text("format"), t, c.Vars().GetCharset()));
}

void FileCrc(CVarContext& c) {
    std::unique_ptr<IFileReader> file = c.Host().Files().Open(c.Text("file"));
    // A file that cannot be opened stores the empty text.
    if (!file) {
        c.Vars().SetString(c.Name(), "");
        return;
    }
    std::vector<unsigned char> block(kCrcBlock);
    // zlib's starting CRC; each chunk continues from the previous value until Read returns 0.
    uLong crc = crc32(0L, Z_NULL, 0);
    for (;;) {
        const size_t n = file->Read(block.data(), block.size());
        if (n == 0) {
            break;
        }
        crc = crc32(crc, block.data(), static_cast<uInt>(n));
    }
    char buffer[16];
    // No zero padding: a CRC of 0x0000ABCD is written abcd, or ABCD with caps, and zerox prefixes
    // 0x.
    std::snprintf(buffer, sizeof buffer, c.Flag("caps") ? "%lX" : "%lx", static_cast<unsigned long>(crc));
    c.Vars().SetString(c.Name(), (c.Flag("zerox") ? std::string("0x") : std::string()) + buffer);
}

void GetFont(CVarContext& c) {
    std::vector<std::string> families =
        c.Host().FontCatalog().Families(c.Flag("monospace"), c.Flag("vertical"));
    std::vector<std::string> unique;
    std::unordered_set<std::string> seen;
    for (std::string& family : families) {
        // Keeps the first of each family name, in the order the catalog returned them.
        if (seen.insert(family).second) {
            unique.push_back(std::move(family));
        }
    }
    c.StoreArray(unique);
}

using Operation = void (*)(CVarContext&);

const std::unordered_map<std::string_view, Operation>& Operations() {
    // Built once, on the first call. The keys view string literals, so they stay valid.
    static const std::unordered_map<std::string_view, Operation> table = {
        {"var_exist", VarExist},
        {"array", Array},
        {"random", Random},
        {"length", Length},
        {"find", Find},
        {"substr", SubstrOp},
        {"implode", Implode},
        {"explode", ExplodeOp},
        {"convert_encoding", ConvertEncodingOp},
        {"to_utf8", ToUtf8Op},
        {"to_sjis", ToSjisOp},
        {"url_encode", UrlEncodeOp},
        {"url_decode", UrlDecodeOp},
        {"base64_encode", Base64EncodeOp},
        {"hmac_sha1_base64", HmacOp},
        {"date", Date},
        {"unixtime", UnixTime},
        {"os", Os},
        {"screen_width", ScreenWidth},
        {"screen_height", ScreenHeight},
        {"fullscreen", FullScreen},
        {"get_message_tags", GetMessageTags},
        {"get_backlog_size", GetBacklogSize},
        {"get_backlog_tags", GetBacklogTags},
        {"get_layer_info", GetLayerInfo},
        {"get_sound_info", GetSoundInfo},
        {"file_exist", FileExist},
        {"file_update_time", FileUpdateTime},
        {"file_crc", FileCrc},
        {"get_font", GetFont},
    };
    return table;
}

} // namespace

bool VarTag(IVarTagHost& host, CScriptBlock& block, bool /*replaying*/) {
    auto nameIt = block.parameters.find("name");
    if (nameIt == block.parameters.end()) {
        return false; // every form needs the receiving name
    }
    CVarContext context(host, block, nameIt->second);
    // data wins over system: a block with both stores only data, even when data is empty.
    if (const std::string* data = context.Param("data")) {
        host.Variables().SetString(context.Name(), *data);
        return false;
    }
    const std::string* system = context.Param("system");
    if (!system) {
        return false;
    }
    const auto& table = Operations();
    auto it = table.find(*system);
    // An unknown system value does nothing and reports nothing.
    if (it != table.end()) {
        it->second(context);
    }
    // Every path returns false, and replaying is not read.
    return false;
}

} // namespace vordane
