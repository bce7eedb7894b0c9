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
    explicit CVdsParser(std::optional<std::string_view> tagIni);
    ~CVdsParser() override;

    bool Parse(std::string_view text) override;

    const std::vector<CScriptBlock>& Blocks() const { return blocks_; }
    std::vector<CScriptBlock> TakeBlocks() { return std::move(blocks_); }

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

    std::vector<CScriptBlock> blocks_;
    std::unique_ptr<CIni> tagIni_;
    std::string blankLineFragment_;
    std::string lineHeadFragment_;
    std::string lineEndFragment_;
    // Which fragment kinds are being parsed now (the recursion guard).
    bool blankLineActive_ = false;
    bool lineHeadActive_ = false;
    bool lineEndActive_ = false;
};

} // namespace vordane
