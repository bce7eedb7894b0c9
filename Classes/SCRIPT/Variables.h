#pragma once

#include "SCRIPT/Variant.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vordane {

// A table of named script values. Names are byte strings compared byte for byte.
class CVariables {
public:
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using Table = std::unordered_map<std::string, CVariant, NameHash, std::equal_to<>>;

    CVariables() = default;
    virtual ~CVariables() = default;
    CVariables(const CVariables&) = delete;
    CVariables& operator=(const CVariables&) = delete;

    // The value of `name`, or null when it does not exist.
    virtual CVariant* Find(std::string_view name);
    // 0 / the empty text when the name does not exist (nothing is created).
    virtual int32_t GetInteger(std::string_view name);
    virtual std::string GetString(std::string_view name);
    // Store, creating the variable when needed. Return false (they cannot fail).
    virtual bool SetInteger(std::string_view name, int32_t n);
    virtual bool SetString(std::string_view name, std::string_view text);

    // The table itself, without any lookup rule of a derived class.
    const Table& Entries() const { return table_; }
    CVariant* FindOwn(std::string_view name);

protected:
    Table& MutableEntries() { return table_; }
    CVariant& FindOrCreateOwn(std::string_view name);

private:
    Table table_;
};

} // namespace vordane
