/*
 * Implements the byte layer of the serialiser: raw little-endian pieces, the key index and nested
 * sections. While writing, WritePrefix notes where each keyed value starts; Finish puts the sorted
 * index in front and shifts those offsets by its size, and Load reads it back so a keyed Read
 * seeks straight to its value. Objects and dynamic values are written by one reused child, always
 * indexed, whose finished bytes become a length-prefixed section; OpenSection points that child at
 * the section inside the parent's data and CloseSection passes its truncation up.
 */
#include "RESOURCE/Serializer.h"

#include "APPLICATION/EngineContext.h"

#include <cstring>
#include <typeinfo>

namespace vordane {

void RegisterSerializerExtension(std::shared_ptr<ISerializerExtension> extension) {
    if (!extension) {
        return;
    }
    auto& list = EngineContext::Instance().SerializerExtensions();
    const ISerializerExtension& added = *extension;
    for (const auto& present : list) {
        // Duplicates are judged by dynamic class through typeid, so a second instance of a
        // registered class is dropped.
        if (typeid(*present) == typeid(added)) {
            return;
        }
    }
    list.push_back(std::move(extension));
}

CSerializer::CSerializer(bool indexed) : indexed_(indexed) {}

CSerializer::~CSerializer() = default;

void CSerializer::WriteU32(uint32_t v) {
    uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
    stream_.Write(bytes, 4);
}

void CSerializer::WriteString(const std::string& s) {
    WriteU32(static_cast<uint32_t>(s.size()));
    stream_.Write(s.data(), s.size());
}

bool CSerializer::ReadU8(uint8_t& v) {
    if (!stream_.Read(&v, 1)) {
        MarkTruncated();
        return false;
    }
    return true;
}

bool CSerializer::ReadU32(uint32_t& v) {
    uint8_t bytes[4];
    if (!stream_.Read(bytes, 4)) {
        MarkTruncated();
        return false;
    }
    v = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
        static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return true;
}

bool CSerializer::ReadString(std::string& s) {
    uint32_t n = 0;
    if (!ReadU32(n)) {
        return false;
    }
    // The length is checked against the remaining bytes before anything is copied, so a corrupt
    // length fails instead of reading past the data.
    if (n > stream_.Remaining()) {
        MarkTruncated();
        return false;
    }
    const auto* p = reinterpret_cast<const char*>(stream_.ReadPointer());
    // Read back as a C string: a NUL byte ends it early.
    s.assign(p, n > 0 ? strnlen(p, n) : 0);
    stream_.Skip(n);
    return true;
}

bool CSerializer::ReadCount(uint32_t& count) {
    uint32_t n = 0;
    if (!ReadU32(n)) {
        return false;
    }
    if (n > stream_.Remaining()) {
        MarkTruncated();
        return false;
    }
    count = n;
    return true;
}

void CSerializer::WritePrefix(uint32_t key) {
    if (indexed_ && key != 0) {
        keyIndex_[key] = static_cast<uint32_t>(stream_.GetLength()); // a repeated key keeps the later offset
    }
}

bool CSerializer::ReadPrefix(uint32_t key) {
    if (!indexed_ || key == 0) {
        return true;
    }
    auto it = keyIndex_.find(key);
    if (it == keyIndex_.end()) {
        return false; // absent: the value keeps what it holds
    }
    stream_.SetPosition(it->second);
    return true;
}

std::shared_ptr<const CBinaryStream::CMemoryInfo> CSerializer::Finish() {
    if (indexed_) {
        std::vector<std::pair<uint32_t, uint32_t>> entries(keyIndex_.begin(), keyIndex_.end());
        std::sort(entries.begin(), entries.end());
        // A count, then a key and an offset per entry: two keys give 4 + 16 = 20 bytes, and a
        // value written at offset 0 is recorded as 20.
        const uint64_t indexSize = 4 + 8 * static_cast<uint64_t>(entries.size());
        std::vector<uint8_t> index;
        index.reserve(indexSize);
        auto put = [&index](uint32_t v) {
            for (int shift = 0; shift < 32; shift += 8) {
                index.push_back(static_cast<uint8_t>(v >> shift));
            }
        };
        put(static_cast<uint32_t>(entries.size()));
        for (const auto& [key, offset] : entries) {
            put(key);
            put(static_cast<uint32_t>(offset + indexSize));
        }
        // The index goes in front of the written bytes, which is why every offset was shifted by
        // indexSize.
        stream_.Write(index.data(), index.size(), true);
        keyIndex_.clear();
    }
    return stream_.Flatten();
}

void CSerializer::Load(const void* data, size_t n) {
    stream_.SetReadBlock(data, n);
    keyIndex_.clear();
    truncated_ = false;
    if (!indexed_) {
        return;
    }
    uint32_t count = 0;
    if (!ReadU32(count)) {
        return;
    }
    // Each entry takes 8 bytes: with 12 bytes loaded, 8 remain after the count, so a count of at
    // most 1 is accepted.
    if (count > stream_.Remaining() / 8) {
        // An index that cannot fit: nothing after it can be trusted, so every read fails from here.
        MarkTruncated();
        stream_.SetPosition(n);
        return;
    }
    // The check above means these reads cannot run short; the position ends right after the index,
    // and a repeated key keeps its last offset.
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t key = 0;
        uint32_t offset = 0;
        ReadU32(key);
        ReadU32(offset);
        keyIndex_[key] = offset;
    }
}

void CSerializer::Reset() {
    stream_.Clear();
    keyIndex_.clear();
    truncated_ = false;
}

CSerializer& CSerializer::Child() {
    if (!child_) {
        // Created once and reused; Reset clears any earlier section, so only one section at a time
        // uses this child, and nested sections go through the child's own child.
        child_ = std::make_unique<CSerializer>(true);
    }
    child_->Reset();
    return *child_;
}

void CSerializer::WriteSection(const ISerializable* object) {
    CSerializer& child = Child();
    if (object) {
        object->Serialize(child);
    }
    // An object that writes nothing still yields a 4-byte block holding the index count 0.
    auto block = child.Finish();
    WriteU32(static_cast<uint32_t>(block->Size()));
    stream_.Write(block->Data(), block->Size());
    child.Reset();
}

bool CSerializer::OpenSection() {
    uint32_t length = 0;
    if (!ReadU32(length)) {
        return false;
    }
    if (length > stream_.Remaining()) {
        MarkTruncated();
        return false;
    }
    const uint8_t* data = stream_.ReadPointer();
    // The parent skips the whole section at once, so its next field is read after it whatever the
    // child reads.
    stream_.Skip(length);
    // The child reads straight from this block, which stays alive while the section is read.
    Child().Load(data, length);
    return true;
}

void CSerializer::CloseSection() {
    // Valid only after OpenSection has created the child.
    if (child_->Truncated()) {
        MarkTruncated();
    }
    child_->Reset();
}

bool CSerializer::ReadSection(ISerializable& object) {
    if (!OpenSection()) {
        return false;
    }
    object.Deserialize(*child_);
    CloseSection();
    return true;
}

void CSerializer::WriteDynamic(const std::any& value) {
    CSerializer& child = Child();
    // Copied so that an extension registering another one cannot disturb the walk.
    auto extensions = EngineContext::Instance().SerializerExtensions();
    for (const auto& extension : extensions) {
        // The first extension that accepts the value wins; if none does, an empty section is
        // written.
        if (extension->Serialize(child, value)) {
            break;
        }
    }
    auto block = child.Finish();
    WriteU32(static_cast<uint32_t>(block->Size()));
    stream_.Write(block->Data(), block->Size());
    child.Reset();
}

bool CSerializer::ReadDynamic(std::any& value) {
    if (!OpenSection()) {
        return false;
    }
    auto extensions = EngineContext::Instance().SerializerExtensions();
    for (const auto& extension : extensions) {
        // When no extension accepts the data, value is left unchanged and true is still returned.
        if (extension->Deserialize(*child_, value)) {
            break;
        }
    }
    CloseSection();
    return true;
}

} // namespace vordane
