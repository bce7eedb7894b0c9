#pragma once

#include "RESOURCE/Serializer.h"
#include "SCRIPT/ScriptBlock.h"
#include "SCRIPT/ScriptServices.h"

#include <map>
#include <string>
#include <vector>

namespace vordane {

// True when two layer ids name the same node: the same number of components, each pair equivalent under
// the sibling-name order ("a.01" and "a.1" are one node).
bool EquivalentLayerIds(const std::string& a, const std::string& b);

// The layer tag log: for every layer id, the layer tags applied to it since it was created, replayed when
// a save is loaded. Keys are the ids as the scripts spelled them.
class CLayerTagLog : public ISerializable, public IScriptState {
public:
    using Table = std::map<std::string, std::vector<CScriptBlock>>;

    // The id's list becomes this block alone (lyc, anime init).
    void Replace(const std::string& id, const CScriptBlock& block);
    // Appends to the id's list, creating it when needed.
    void Append(const std::string& id, const CScriptBlock& block);
    // Appends only when the id already has a list; true when it did.
    bool AppendIfPresent(const std::string& id, const CScriptBlock& block);
    // Removes the lists of every id equivalent to `id`, whatever its spelling.
    void Remove(const std::string& id);
    bool Has(const std::string& id) const { return table_.count(id) != 0; }
    // The id's list as spelled, or null.
    const std::vector<CScriptBlock>* Find(const std::string& id) const;
    const Table& Entries() const { return table_; }
    // IScriptState: emptied, as the layers it describes are gone.
    void ResetScriptState() override { table_.clear(); }

    // Field 1: the table.
    void Serialize(CSerializer& serializer) const override;
    void Deserialize(CSerializer& serializer) override;

private:
    Table table_;
};

} // namespace vordane
