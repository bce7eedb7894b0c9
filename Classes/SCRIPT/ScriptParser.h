#pragma once

#include "SCRIPT/Parameters.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vordane {

// Event-driven tokenizer of the script language: scans one text once, left to right, and reports text
// runs, labels, tags, line tags, errors and line boundaries through the virtual events below. Parsing
// never fails as a whole: a malformed tag is reported through OnError and scanning goes on.
//
// The scanning state lives in each Parse call, so an event may parse a fragment with the same parser;
// only the line counter and the settings are shared with such nested parses.
class CScriptParser {
public:
    using Parameters = CParameters;
    using Arguments = std::vector<std::string>;

    // Nested insertion parses deeper than this are not started, whatever their kind.
    static constexpr int kMaxInsertionDepth = 32;

    CScriptParser();
    virtual ~CScriptParser();
    CScriptParser(const CScriptParser&) = delete;
    CScriptParser& operator=(const CScriptParser&) = delete;

    // Scans `text` up to its first NUL byte. Always returns false.
    virtual bool Parse(std::string_view text);

    void SetCharset(int kind);
    int Charset() const { return charset_; }

    // Line counter: 0 outside a parse unless the caller set it; nested parses continue it.
    int32_t Line() const { return line_; }
    void SetLine(int32_t line) { line_ = line; }

    // Line tags: on by default with the NUL prefix (any ordinary single-byte line start).
    void SetLineTag(bool allow, char prefix);
    bool LineTagAllowed() const { return lineTagAllowed_; }
    char LineTagPrefix() const { return lineTagPrefix_; }

    // Tags whose body up to "[/name]" is taken verbatim into their `script` parameter.
    void AddRawTag(std::string name);

    // Line-end insertion lists: fragments parsed after a text run that ends a line, chosen by the run's
    // last character (its whole byte sequence) or else from the default list.
    void ClearLineEndLists();
    void AddLineEndFragment(std::string fragment);
    void AddLineEndFragment(const std::string& character, std::string fragment);

protected:
    // Events. The base class does nothing and returns false. Handlers may move the contents out of
    // their string and container arguments: the scanner empties its buffers after every event.
    virtual void OnLineHead();
    virtual void OnText(std::string& text);
    virtual void OnLineEnd();
    virtual void OnLabel(std::string& name);
    virtual bool OnTag(std::string& name, Parameters& parameters);
    virtual bool OnLineTag(std::string& name, Arguments& arguments);
    virtual void OnError(const std::string& message);
    virtual void OnBlankLine();

    // Parses `fragment` as an insertion when the nesting allows it; false when it was not parsed.
    bool ParseInsertion(const std::string& fragment);

private:
    // Byte classes of one reading context, indexed by byte value.
    using ByteTable = std::array<uint8_t, 256>;
    struct CScan;

    void BuildTables();
    const char* Read(const char* p, const char* end, const ByteTable& table, std::string& out,
                     size_t* lastChar);
    const char* SkipBlanks(const char* p, const char* end);
    void InsertLineEndFragments(const std::string& character);
    void Scan(const char* p, const char* end);

    int charset_ = 0;
    int32_t line_ = 0;
    bool lineTagAllowed_ = true;
    char lineTagPrefix_ = '\0';
    std::vector<std::string> rawTags_;
    std::vector<std::string> lineEndDefault_;
    std::map<std::string, std::vector<std::string>> lineEndByChar_;
    // Which line-end lists are being parsed now (the per-kind recursion guard).
    bool lineEndDefaultActive_ = false;
    std::vector<std::string> lineEndActiveChars_;
    int insertionDepth_ = 0;

    // Character length of each byte as a lead byte (1 for single bytes) under the current charset.
    std::array<uint8_t, 256> charLen_{};
    ByteTable textTable_{}, tagNameTable_{}, paramNameTable_{}, valueTable_{}, quotedTable_{}, labelTable_{},
        lineTagNameTable_{}, lineTagArgTable_{}, rawTable_{}, commentTable_{};
};

} // namespace vordane
