/*
 * Layers local scopes and change tracking over the base variable table. Reads look in the top
 * scope and then the main table, while writes go only to the main table and raise the global or
 * system flag by name prefix, until TakeGlobalChanged or TakeSystemChanged consumes it. Saving
 * writes the quote set, the game-state entries and each scope as a nested section, and loading
 * rebuilds them while bounding nesting depth and scope count.
 */
#include "SCRIPT/VdsVariables.h"

#include <map>

namespace vordane {

CVdsVariables::~CVdsVariables() = default;

CVariant* CVdsVariables::Find(std::string_view name) {
    // Only the top scope is searched, not the ones below it, so a caller's locals stay hidden from
    // a nested call.
    if (!scopes_.empty()) {
        if (CVariant* v = scopes_.back()->FindOwn(name)) {
            return v;
        }
    }
    return FindOwn(name);
}

int32_t CVdsVariables::GetInteger(std::string_view name) {
    CVariant* v = Find(name);
    return v ? v->GetInteger() : 0;
}

std::string CVdsVariables::GetString(std::string_view name) {
    CVariant* v = Find(name);
    return v ? v->GetString() : std::string();
}

void CVdsVariables::MarkChanged(std::string_view name) {
    if (IsGlobalName(name)) {
        globalChanged_ = true;
    } else if (IsSystemName(name)) {
        systemChanged_ = true;
    }
}

bool CVdsVariables::SetInteger(std::string_view name, int32_t n) {
    CVariant* v = FindOwn(name);
    // The comparison uses the stored value's own conversion: storing 5 over the text "5" or "0x5"
    // changes nothing, and the value stays a text.
    if (v && v->GetInteger() == n) {
        return false;
    }
    // A name without the "g." or "s." prefix raises no flag.
    MarkChanged(name);
    (v ? *v : FindOrCreateOwn(name)).SetInteger(n);
    return false;
}

bool CVdsVariables::SetString(std::string_view name, std::string_view text) {
    CVariant* v = FindOwn(name);
    if (v && v->GetString() == text) {
        return false;
    }
    MarkChanged(name);
    (v ? *v : FindOrCreateOwn(name)).SetString(std::string(text));
    return false;
}

bool CVdsVariables::TakeGlobalChanged() {
    bool changed = globalChanged_;
    globalChanged_ = false;
    return changed;
}

bool CVdsVariables::TakeSystemChanged() {
    bool changed = systemChanged_;
    systemChanged_ = false;
    return changed;
}

void CVdsVariables::StoreDirect(std::string_view name, std::string text) {
    FindOrCreateOwn(name).SetString(std::move(text));
}

CVdsVariables& CVdsVariables::PushScope() {
    auto scope = std::make_unique<CVdsVariables>();
    scope->SetCharset(GetCharset());
    scopes_.push_back(std::move(scope));
    return *scopes_.back();
}

bool CVdsVariables::PopScope() {
    if (scopes_.empty()) {
        return false;
    }
    scopes_.pop_back();
    return true;
}

void CVdsVariables::Serialize(CSerializer& serializer) const {
    serializer.Write(Quotes(), 1);
    // A std::map sorts the names, so the output does not depend on hash order, and every value is
    // written as its text.
    std::map<std::string, std::string> slot;
    for (const auto& [name, value] : Entries()) {
        if (IsSlotName(name)) {
            slot.emplace(name, value.GetString());
        }
    }
    serializer.Write(slot, 2);
    serializer.Write(static_cast<uint32_t>(scopes_.size()), 3);
    for (const auto& scope : scopes_) {
        serializer.Write(*scope);
    }
}

void CVdsVariables::Deserialize(CSerializer& serializer) {
    std::vector<uint8_t> quotes;
    if (serializer.Read(quotes, 1)) {
        ClearQuotes();
        for (uint8_t q : quotes) {
            InsertQuote(q);
        }
    }
    // A present table replaces the whole table; one refused for its size leaves the table empty.
    std::map<std::string, std::string> slot;
    if (serializer.Read(slot, 2)) {
        MutableEntries().clear();
        for (auto& [name, text] : slot) {
            MutableEntries().emplace(name, CVariant(std::move(text)));
        }
    } else if (serializer.Truncated()) {
        MutableEntries().clear();
    }
    uint32_t count = 0;
    if (serializer.Read(count, 3)) {
        scopes_.clear();
        // Each scope is a section of at least four bytes; a count beyond that is refused, and scopes
        // nested deeper than the limit are not read at all, so a crafted save cannot exhaust the stack.
        if (depth_ < kMaxScopeDepth && count <= serializer.Stream().Remaining() / 4) {
            for (uint32_t i = 0; i < count; ++i) {
                auto scope = std::make_unique<CVdsVariables>();
                scope->SetCharset(GetCharset());
                // The child's depth is raised only while it reads, so its own nested scopes are
                // checked against kMaxScopeDepth; it is reset to 0 once kept.
                scope->depth_ = depth_ + 1;
                // A scope that fails to read ends the loop, but the scopes already read are kept.
                if (!serializer.Read(*scope)) {
                    break;
                }
                scope->depth_ = 0;
                scopes_.push_back(std::move(scope));
            }
        }
    }
}

} // namespace vordane
