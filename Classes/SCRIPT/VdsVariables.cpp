#include "SCRIPT/VdsVariables.h"

namespace vordane {

CVdsVariables::~CVdsVariables() = default;

CVariant* CVdsVariables::Find(std::string_view name) {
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
    if (v && v->GetInteger() == n) {
        return false;
    }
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

} // namespace vordane
