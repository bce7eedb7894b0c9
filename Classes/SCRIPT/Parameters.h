#pragma once

#include "RESOURCE/Numbers.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vordane {

// The parameters of a tag: byte-string keys, each once, kept in ascending unsigned byte order, with the
// lookups of a std::map. Stored as one sorted array searched from the front: a tag has a handful of
// parameters, and one allocation per tag (a map makes one per parameter) is what keeps parsing fast.
//
// Iterators give std::pair<std::string, std::string>; a key must not be changed through them.
class CParameters {
public:
    using value_type = std::pair<std::string, std::string>;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;

    CParameters() = default;
    // Like std::map's: of equal keys the first one stays.
    CParameters(std::initializer_list<value_type> entries) {
        for (const value_type& entry : entries) {
            Emplace(entry.first, entry.second);
        }
    }
    // From a std::map, whose order is already ours.
    CParameters(const std::map<std::string, std::string>& entries)
        : entries_(entries.begin(), entries.end()) {}

    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }
    void reserve(size_t n) { entries_.reserve(n); }
    // The entries in key order.
    const std::vector<value_type>& Entries() const { return entries_; }

    iterator find(std::string_view key) {
        iterator it = LowerBound(key);
        return it != entries_.end() && it->first == key ? it : entries_.end();
    }
    const_iterator find(std::string_view key) const { return const_cast<CParameters*>(this)->find(key); }
    size_t count(std::string_view key) const { return find(key) != end() ? 1 : 0; }
    bool contains(std::string_view key) const { return find(key) != end(); }

    // How tags read their parameters: the value or null; the text or a fallback; the number as the
    // 32-bit atoi reads it (0 when absent); a flag, true when present and not exactly "0".
    const std::string* Find(std::string_view key) const {
        const_iterator it = find(key);
        return it == end() ? nullptr : &it->second;
    }
    std::string Text(std::string_view key, std::string_view fallback = {}) const {
        const std::string* value = Find(key);
        return value ? *value : std::string(fallback);
    }
    int32_t Integer(std::string_view key) const {
        const std::string* value = Find(key);
        return value ? AtoiWin32(*value) : 0;
    }
    bool Flag(std::string_view key) const {
        const std::string* value = Find(key);
        return value && *value != "0";
    }

    // The value of `key`, inserted empty when absent.
    std::string& operator[](std::string_view key) {
        iterator it = LowerBound(key);
        if (it == entries_.end() || it->first != key) {
            it = entries_.emplace(it, std::string(key), std::string());
        }
        return it->second;
    }

    // Stores `value` under `key`, replacing an earlier value.
    void insert_or_assign(std::string_view key, std::string_view value) {
        iterator it = LowerBound(key);
        if (it != entries_.end() && it->first == key) {
            it->second.assign(value);
        } else {
            entries_.emplace(it, std::string(key), std::string(value));
        }
    }

    // Stores `value` under `key` unless the key is there already; true when stored.
    bool Emplace(std::string key, std::string value) {
        iterator it = LowerBound(key);
        if (it != entries_.end() && it->first == key) {
            return false;
        }
        entries_.emplace(it, std::move(key), std::move(value));
        return true;
    }

    size_t erase(std::string_view key) {
        iterator it = find(key);
        if (it == entries_.end()) {
            return 0;
        }
        entries_.erase(it);
        return 1;
    }

    bool operator==(const CParameters& other) const { return entries_ == other.entries_; }

private:
    // Keys mostly differ in their first byte: compare that before calling into the library.
    static bool KeyLess(std::string_view a, std::string_view b) {
        if (!a.empty() && !b.empty() && a[0] != b[0]) {
            return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
        }
        return a < b;
    }

    iterator LowerBound(std::string_view key) {
        iterator it = entries_.begin();
        while (it != entries_.end() && KeyLess(it->first, key)) {
            ++it;
        }
        return it;
    }

    std::vector<value_type> entries_;
};

} // namespace vordane
