#pragma once

#include "RESOURCE/Serializer.h"
#include "SCRIPT/Compute.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vordane {

// The interpreter's variable store. The first two bytes of a name give its class: "g." global (kept in
// saveg.dat), "s." system (system.dat), "t." temporary (never saved), anything else game state (each save
// slot). Reads see the top local scope first; writes always go to the main table and raise the global or
// system change flag.
class CVdsVariables : public CCompute, public ISerializable {
public:
    CVdsVariables() = default;
    ~CVdsVariables() override;

    CVariant* Find(std::string_view name) override;
    int32_t GetInteger(std::string_view name) override;
    std::string GetString(std::string_view name) override;
    // Writing a value equal to the stored one (by the stored value's GetInteger / GetString) does
    // nothing: no flag, and the stored type stays.
    bool SetInteger(std::string_view name, int32_t n) override;
    bool SetString(std::string_view name, std::string_view text) override;

    // Each returns its flag and clears it.
    virtual bool TakeGlobalChanged();
    virtual bool TakeSystemChanged();

    // Stores a text in the main table without the equality rule and without touching the flags.
    void StoreDirect(std::string_view name, std::string text);

    // Local scopes of subroutine and macro calls. A new scope is empty and has this store's charset.
    CVdsVariables& PushScope();
    // Destroys the top scope; false when there is none.
    bool PopScope();
    CVdsVariables* TopScope() { return scopes_.empty() ? nullptr : scopes_.back().get(); }
    size_t ScopeCount() const { return scopes_.size(); }
    const CVdsVariables& Scope(size_t i) const { return *scopes_[i]; }

    // The name classes.
    static bool IsGlobalName(std::string_view name) { return name.starts_with("g."); }
    static bool IsSystemName(std::string_view name) { return name.starts_with("s."); }
    static bool IsTemporaryName(std::string_view name) { return name.starts_with("t."); }
    // Game state: saved with each slot.
    static bool IsSlotName(std::string_view name) {
        return !IsGlobalName(name) && !IsSystemName(name) && !IsTemporaryName(name);
    }

    // Local scopes nest inside each other in a save at most this deep; deeper ones are not read.
    static constexpr int kMaxScopeDepth = 32;

    // Key 1 the quote set, key 2 the game-state names (neither "g.", "s." nor "t.") with their texts,
    // key 3 the local scopes, bottom first, each as a nested section. Reading replaces all three; key 2
    // empties the whole table first. The change flags are not touched.
    void Serialize(CSerializer& serializer) const override;
    void Deserialize(CSerializer& serializer) override;

private:
    void MarkChanged(std::string_view name);

    std::vector<std::unique_ptr<CVdsVariables>> scopes_;
    bool globalChanged_ = false;
    bool systemChanged_ = false;
    int depth_ = 0; // how deep this object sits among the scopes being read
};

} // namespace vordane
