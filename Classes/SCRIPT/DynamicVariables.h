#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>

namespace vordane {

// The process-wide table of typed values that exist before any script runs: the command line, the data
// paths and the `ini.*` settings. Reads of an absent name (or of a value of another type) report absence
// and leave the output untouched, so a caller's default stands.
class CDynamicVariables {
public:
    using Table = std::map<std::string, std::string>;
    using Value = std::variant<std::string, int32_t, bool, Table>;

    static CDynamicVariables& Instance();

    void SetString(const std::string& name, std::string text) { values_[name] = std::move(text); }
    void SetInteger(const std::string& name, int32_t n) { values_[name] = n; }
    void SetBool(const std::string& name, bool b) { values_[name] = b; }
    void SetTable(const std::string& name, Table table) { values_[name] = std::move(table); }

    // Each returns true when the name exists with that type, and then fills `out`.
    bool GetString(const std::string& name, std::string& out) const { return Get(name, out); }
    bool GetInteger(const std::string& name, int32_t& out) const { return Get(name, out); }
    bool GetBool(const std::string& name, bool& out) const { return Get(name, out); }
    bool GetTable(const std::string& name, Table& out) const { return Get(name, out); }

    // Conveniences for callers with a default.
    std::string String(const std::string& name, std::string fallback = {}) const;
    int32_t Integer(const std::string& name, int32_t fallback = 0) const;
    bool Bool(const std::string& name, bool fallback = false) const;

    // Every value, in name order.
    const std::map<std::string, Value>& Values() const { return values_; }
    void Clear() { values_.clear(); }

private:
    template <typename T> bool Get(const std::string& name, T& out) const {
        auto it = values_.find(name);
        if (it == values_.end()) {
            return false;
        }
        const T* v = std::get_if<T>(&it->second);
        if (!v) {
            return false;
        }
        out = *v;
        return true;
    }

    std::map<std::string, Value> values_;
};

} // namespace vordane
