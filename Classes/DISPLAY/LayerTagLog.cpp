/*
 * Keeps, for each layer id as spelled, the list of script blocks to replay, in an ordered map.
 * Replace, Append and AppendIfPresent match the id exactly. Remove instead drops every key
 * equivalent to the id, so "a.01" and "a.1" are removed together. The whole table is written and
 * read as serializer field 1.
 */
#include "DISPLAY/LayerTagLog.h"

#include "DISPLAY/DisplayObject.h"

namespace vordane {

// Splits both ids at '.' and compares the pieces in step; a pair counts as equal when neither
// orders before the other. For example, "a" against "a.b" matches on "a", but only one id has run
// out, so the result is false.
bool EquivalentLayerIds(const std::string& a, const std::string& b) {
    size_t i = 0;
    size_t j = 0;
    for (;;) {
        const size_t da = a.find('.', i);
        const size_t db = b.find('.', j);
        const std::string ca = a.substr(i, da == std::string::npos ? std::string::npos : da - i);
        const std::string cb = b.substr(j, db == std::string::npos ? std::string::npos : db - j);
        if (CompareChildNames(ca, cb) || CompareChildNames(cb, ca)) {
            return false;
        }
        if (da == std::string::npos || db == std::string::npos) {
            return da == db;
        }
        i = da + 1;
        j = db + 1;
    }
}

void CLayerTagLog::Replace(const std::string& id, const CScriptBlock& block) {
    // Assigning a one-element list drops every block logged earlier for this exact key.
    table_[id] = {block};
}

void CLayerTagLog::Append(const std::string& id, const CScriptBlock& block) {
    table_[id].push_back(block);
}

bool CLayerTagLog::AppendIfPresent(const std::string& id, const CScriptBlock& block) {
    auto it = table_.find(id);
    if (it == table_.end()) {
        return false;
    }
    it->second.push_back(block);
    return true;
}

void CLayerTagLog::Remove(const std::string& id) {
    // Keys spelled differently do not sit next to each other in map order, so the whole table is
    // scanned; erase returns the next iterator, which keeps the loop valid.
    for (auto it = table_.begin(); it != table_.end();) {
        if (EquivalentLayerIds(it->first, id)) {
            it = table_.erase(it);
        } else {
            ++it;
        }
    }
}

// Exact lookup only: a list stored under "a.1" is not found for "a.01". The pointer stays valid
// only until the table changes.
const std::vector<CScriptBlock>* CLayerTagLog::Find(const std::string& id) const {
    auto it = table_.find(id);
    return it == table_.end() ? nullptr : &it->second;
}

void CLayerTagLog::Serialize(CSerializer& serializer) const {
    serializer.Write(table_, 1);
}

void CLayerTagLog::Deserialize(CSerializer& serializer) {
    serializer.Read(table_, 1);
}

} // namespace vordane
