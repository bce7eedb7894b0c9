#pragma once

#include "SCRIPT/VarTagHost.h"
#include "TEXT/FreeType/FontConfigUse.h"

#include <optional>
#include <string>
#include <vector>

namespace vordane {

// The installed Japanese fonts as scripts see them: first the Windows names of the alias table whose
// stand-in is installed, then the Japanese TrueType and CFF families of fontconfig by their Japanese
// names, in the script charset (names it cannot spell are left out), sorted by bytes.
class CFontConfigCatalog : public IFontCatalog {
public:
    // `charset`: the scripts' charset (kCharsetShiftJis, kCharsetEucJp or kCharsetUtf8).
    explicit CFontConfigCatalog(int charset) : charset_(charset) {}

    std::vector<std::string> Families(bool monospace, bool vertical) override;

private:
    // The name in the script charset; none when it cannot be spelled there.
    std::optional<std::string> InCharset(const std::string& utf8) const;

    int charset_;
    CFontConfigUse fontconfig_;
};

} // namespace vordane
