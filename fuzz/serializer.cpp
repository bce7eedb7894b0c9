// Deserialisation of arbitrary bytes into nested containers, serialisable objects, shared pointers and
// dynamic values. Whatever is read must settle: after one write and read (which turns a null shared pointer,
// written as an empty section, into a default object), writing and reading again gives the same bytes.
#include "RESOURCE/Serializer.h"
#include "APPLICATION/EngineContext.h"
#include "RESOURCE/PackIndex.h"

#include <any>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using namespace vordane;

// Each field is written and read under the same tag (1 to 4), so a value read back lands in the
// field that wrote it.
struct CLeaf : ISerializable {
    int32_t number = 0;
    bool flag = false;
    float ratio = 0;
    std::string text;
    void Serialize(CSerializer& s) const override {
        s.Write(number, 1);
        s.Write(flag, 2);
        s.Write(ratio, 3);
        s.Write(text, 4);
    }
    void Deserialize(CSerializer& s) override {
        s.Read(number, 1);
        s.Read(flag, 2);
        s.Read(ratio, 3);
        s.Read(text, 4);
    }
};

// A plain struct with no serialisation methods of its own; it only reaches the bytes through
// CRecordExtension.
struct CRecord {
    int32_t a = 0;
    uint8_t b = 0;
};

class CRecordExtension : public ISerializerExtension {
public:
    // Writes nothing and returns false when the any holds anything but a CRecord; otherwise writes
    // a and b under tags 1 and 2.
    bool Serialize(CSerializer& s, const std::any& value) override {
        const auto* p = std::any_cast<CRecord>(&value);
        if (!p) {
            return false;
        }
        s.Write(p->a, 1);
        s.Write(p->b, 2);
        return true;
    }
    // Reads into the CRecord the any already holds, so it fails with false unless value was given
    // a CRecord beforehand.
    bool Deserialize(CSerializer& s, std::any& value) override {
        auto* p = std::any_cast<CRecord>(&value);
        if (!p) {
            return false;
        }
        s.Read(p->a, 1);
        s.Read(p->b, 2);
        return true;
    }
};

// One member per container shape, with tags 1 to 8 used in the same order by both methods.
struct CTree : ISerializable {
    std::vector<CLeaf> leaves;
    std::map<std::string, std::vector<std::pair<int32_t, std::string>>> table;
    std::unordered_map<uint32_t, std::list<std::shared_ptr<CLeaf>>> shared;
    std::deque<std::set<std::string>> sets;
    std::vector<std::vector<std::vector<uint8_t>>> deep;
    std::shared_ptr<CLeaf> one;
    CPackedFile packed;
    // Starts as a CRecord so that reading into a freshly built tree finds one for CRecordExtension
    // to fill.
    std::any dynamic = CRecord{};
    void Serialize(CSerializer& s) const override {
        s.Write(leaves, 1);
        s.Write(table, 2);
        s.Write(shared, 3);
        s.Write(sets, 4);
        s.Write(deep, 5);
        s.Write(one, 6);
        s.Write(packed, 7);
        s.Write(dynamic, 8);
    }
    void Deserialize(CSerializer& s) override {
        s.Read(leaves, 1);
        s.Read(table, 2);
        s.Read(shared, 3);
        s.Read(sets, 4);
        s.Read(deep, 5);
        s.Read(one, 6);
        s.Read(packed, 7);
        s.Read(dynamic, 8);
    }
};

// Serialises into a fresh serializer and copies the finished block into a string, so two results
// compare byte by byte.
std::string Bytes(const CTree& tree) {
    CSerializer s;
    tree.Serialize(s);
    auto block = s.Finish();
    return std::string(reinterpret_cast<const char*>(block->Data()), block->Size());
}

// Any field the bytes do not supply keeps the default of the freshly built tree.
CTree Read(const void* data, size_t size) {
    CTree tree;
    CSerializer s;
    s.Load(data, size);
    tree.Deserialize(s);
    return tree;
}

} // namespace

// The context and the extension are set up on every run, before the first Read.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ScopedContext context;
    RegisterSerializerExtension(std::make_shared<CRecordExtension>());
    // The first read of raw bytes need not match its own rewrite (a null shared pointer becomes a
    // default object), so only the second and third generations are compared.
    CTree first = Read(data, size);
    std::string once = Bytes(first);
    CTree second = Read(once.data(), once.size());
    std::string twice = Bytes(second);
    CTree third = Read(twice.data(), twice.size());
    if (Bytes(third) != twice) {
        abort(); // what was read does not survive a write and a read
    }
    return 0;
}
