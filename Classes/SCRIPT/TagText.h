#pragma once

#include <string>
#include <vector>

namespace vordane {

class CScriptBlock;

// The comma-separated form of one block that the tag tag reads back: a head by block type ("\\," and
// the text, "*," and the label, the tag name, "`," and the error message), then ",name,value" for each
// parameter in key order. Commas inside parameter values and inside a text are written as "\,"; label
// names and error messages are written as they are. Lead bytes and their trail bytes are copied verbatim.
std::string ToTagText(const CScriptBlock& block, int charset);

// The elements of a tag text: split at commas, a backslash taking the next character literally.
// Lead-byte aware; an empty text has no elements.
std::vector<std::string> SplitTagText(const std::string& data, int charset);

} // namespace vordane
