#pragma once

#include "SCRIPT/ScriptBlock.h"
#include "SCRIPT/ScriptParser.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vordane {

class CIni;

// The engine's script parser: turns the parser's events into a list of blocks, maps line tags through
// tag.ini, drops tags that lack a required parameter, runs the '&' directives and makes the automatic
// insertions at line boundaries. One object per loaded file: directives last to the end of that file.
class CVdsParser : public CScriptParser {
public:
    // `tagIni` holds the bytes of tag.ini, or nothing when the file does not exist.
    // The most blocks one file may give, insertions included. A file that would give more keeps the
    // blocks up to this bound, TooManyBlocks() says so, and the rest is scanned without insertions.
    static constexpr size_t kMaxBlocks = 2097152;

    explicit CVdsParser(std::optional<std::string_view> tagIni);
    ~CVdsParser() override;

    bool Parse(std::string_view text) override;

    const std::vector<CScriptBlock>& Blocks() const { return blocks_; }
    std::vector<CScriptBlock> TakeBlocks() { return std::move(blocks_); }
    bool TooManyBlocks() const { return tooManyBlocks_; }

    // The required parameters of a tag, in checking order; empty for a tag without any.
    static const std::vector<std::string_view>& RequiredParameters(std::string_view tag);

protected:
    void OnLineHead() override;
    void OnText(std::string& text) override;
    void OnLineEnd() override;
    void OnLabel(std::string& name) override;
    bool OnTag(std::string& name, Parameters& parameters) override;
    bool OnLineTag(std::string& name, Arguments& arguments) override;
    void OnError(const std::string& message) override;
    void OnBlankLine() override;

private:
    void Append(int32_t type, std::string command);
    std::string Message(std::string_view cp932) const;
    void RunDirective(const std::string& name, Parameters& parameters);
    void Insert(const std::string& fragment, bool& active);
    // Whether one more block fits; the first time it does not, every insertion is dropped.
    bool Room();

    std::vector<CScriptBlock> blocks_;
    std::unique_ptr<CIni> tagIni_;
    std::string blankLineFragment_;
    std::string lineHeadFragment_;
    std::string lineEndFragment_;
    // Which fragment kinds are being parsed now (the recursion guard).
    bool blankLineActive_ = false;
    bool lineHeadActive_ = false;
    bool lineEndActive_ = false;
    bool tooManyBlocks_ = false;
};

} // namespace vordane
