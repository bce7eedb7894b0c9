/*
 * Holds named script values in one hash map keyed by byte string; Find, GetInteger and GetString
 * only read, while the setters create the entry on demand through FindOrCreateOwn.
 */
#include "SCRIPT/Variables.h"

namespace vordane {

CVariant* CVariables::FindOwn(std::string_view name) {
    auto it = table_.find(name);
    return it == table_.end() ? nullptr : &it->second;
}

CVariant& CVariables::FindOrCreateOwn(std::string_view name) {
    auto it = table_.find(name);
    if (it == table_.end()) {
        // The name is copied into an owned key only when missing; the transparent hash lets the
        // lookup above search with the view directly.
        it = table_.emplace(std::string(name), CVariant()).first;
    }
    return it->second;
}

CVariant* CVariables::Find(std::string_view name) {
    return FindOwn(name);
}

int32_t CVariables::GetInteger(std::string_view name) {
    CVariant* v = Find(name);
    return v ? v->GetInteger() : 0;
}

std::string CVariables::GetString(std::string_view name) {
    CVariant* v = Find(name);
    return v ? v->GetString() : std::string();
}

bool CVariables::SetInteger(std::string_view name, int32_t n) {
    FindOrCreateOwn(name).SetInteger(n);
    // Returns false in every case, so no caller ever sees a store fail.
    return false;
}

bool CVariables::SetString(std::string_view name, std::string_view text) {
    FindOrCreateOwn(name).SetString(std::string(text));
    return false;
}

} // namespace vordane
