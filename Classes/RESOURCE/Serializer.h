#pragma once

#include "RESOURCE/BinaryStream.h"

#include <algorithm>
#include <any>
#include <bit>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vordane {

class CSerializer;

// An object that writes and reads itself as numbered fields of a serialiser.
class ISerializable {
public:
    virtual ~ISerializable() = default;
    virtual void Serialize(CSerializer& serializer) const = 0;
    virtual void Deserialize(CSerializer& serializer) = 0;
};

// Teaches the serialiser a dynamically typed value. Each returns true when it handled the value.
class ISerializerExtension {
public:
    virtual ~ISerializerExtension() = default;
    virtual bool Serialize(CSerializer& serializer, const std::any& value) = 0;
    virtual bool Deserialize(CSerializer& serializer, std::any& value) = 0;
};

// Adds an extension to the engine context's list unless one of the same class is already there.
void RegisterSerializerExtension(std::shared_ptr<ISerializerExtension> extension);

namespace serializer_detail {
template <class T> struct IsPair : std::false_type {};
template <class A, class B> struct IsPair<std::pair<A, B>> : std::true_type {};

template <class T> struct IsSequence : std::false_type {};
template <class T, class A> struct IsSequence<std::vector<T, A>> : std::true_type {};
template <class T, class A> struct IsSequence<std::list<T, A>> : std::true_type {};
template <class T, class A> struct IsSequence<std::deque<T, A>> : std::true_type {};

template <class T> struct IsSet : std::false_type {};
template <class T, class C, class A> struct IsSet<std::set<T, C, A>> : std::true_type {};
template <class T, class H, class E, class A>
struct IsSet<std::unordered_set<T, H, E, A>> : std::true_type {};

template <class T> struct IsMap : std::false_type {};
template <class K, class V, class C, class A> struct IsMap<std::map<K, V, C, A>> : std::true_type {};
template <class K, class V, class H, class E, class A>
struct IsMap<std::unordered_map<K, V, H, E, A>> : std::true_type {};

template <class T> struct IsUnordered : std::false_type {};
template <class T, class H, class E, class A>
struct IsUnordered<std::unordered_set<T, H, E, A>> : std::true_type {};
template <class K, class V, class H, class E, class A>
struct IsUnordered<std::unordered_map<K, V, H, E, A>> : std::true_type {};

template <class T> struct IsSharedSerializable : std::false_type {};
template <class T> struct IsSharedSerializable<std::shared_ptr<T>> : std::is_base_of<ISerializable, T> {};

template <class T> inline constexpr bool kAlwaysFalse = false;
} // namespace serializer_detail

// Writes typed values into a byte stream and reads them back. Every value takes a key: with a non-zero key
// an indexed serialiser records where the value starts, so readers find fields by key, skip absent ones
// and keep defaults for fields an older file lacks. Key 0 values follow one another in order.
//
// Encodings (little-endian): bool and 8-bit values 1 byte; 32-bit integers, enums and floats 4 bytes;
// strings a 4-byte length then the bytes; pairs first then second; sequences, sets and maps a 4-byte count
// then the elements; serialisable objects, shared pointers to them and dynamic values a nested section
// (4-byte length, then the bytes of an indexed serialisation). Hash containers and the key index are
// written in ascending key order so that the same object always gives the same bytes.
//
// Reads are all-or-nothing per value: a value whose bytes are not all there leaves its target unchanged and
// sets the sticky Truncated() flag. Sizes and counts read from the data are checked against the bytes that
// remain before anything is allocated or looped over.
class CSerializer {
public:
    explicit CSerializer(bool indexed = true);
    ~CSerializer();
    CSerializer(const CSerializer&) = delete;
    CSerializer& operator=(const CSerializer&) = delete;

    // Writes `value`, recording it under `key` when the key is not 0.
    template <class T> void Write(const T& value, uint32_t key = 0) {
        WritePrefix(key);
        WriteValue(value);
    }

    // Reads `value`: by key when the key is not 0 (an absent key leaves it unchanged), else at the
    // current position. Returns true when the value was read.
    template <class T> bool Read(T& value, uint32_t key = 0) {
        if (!ReadPrefix(key)) {
            return false;
        }
        return ReadValue(value);
    }

    // Ends writing: puts the key index in front of the data (when indexed) and returns all bytes.
    std::shared_ptr<const CBinaryStream::CMemoryInfo> Finish();
    // Starts reading from `data` (which must outlive the reads); an indexed serialiser reads its key index.
    void Load(const void* data, size_t n);
    // Empties the stream, the key index and the truncation flag.
    void Reset();

    // True once any read found fewer bytes than it needed (or a size that cannot fit); stays set.
    bool Truncated() const { return truncated_; }
    bool Indexed() const { return indexed_; }
    CBinaryStream& Stream() { return stream_; }

    // Raw little-endian pieces, for formats that embed the encodings directly.
    void WriteU8(uint8_t v) { stream_.Write(&v, 1); }
    void WriteU32(uint32_t v);
    void WriteString(const std::string& s);
    bool ReadU8(uint8_t& v);
    bool ReadU32(uint32_t& v);
    bool ReadString(std::string& s);

private:
    void WritePrefix(uint32_t key);
    bool ReadPrefix(uint32_t key);
    CSerializer& Child();
    void WriteSection(const ISerializable* object);
    bool ReadSection(ISerializable& object);
    // Reads a section's length and loads the child from its bytes; CloseSection hands back truncation.
    bool OpenSection();
    void CloseSection();
    void WriteDynamic(const std::any& value);
    bool ReadDynamic(std::any& value);
    // The 4-byte count of a container, checked against the remaining bytes (each element takes at least one).
    bool ReadCount(uint32_t& count);
    void MarkTruncated() { truncated_ = true; }

    template <class T> void WriteValue(const T& value) {
        using namespace serializer_detail;
        if constexpr (std::is_same_v<T, bool>) {
            WriteU8(value ? 1 : 0);
        } else if constexpr (std::is_enum_v<T>) {
            WriteU32(static_cast<uint32_t>(static_cast<int64_t>(value)));
        } else if constexpr (std::is_integral_v<T> && sizeof(T) == 1) {
            WriteU8(static_cast<uint8_t>(value));
        } else if constexpr (std::is_integral_v<T> && sizeof(T) == 4) {
            WriteU32(static_cast<uint32_t>(value));
        } else if constexpr (std::is_same_v<T, float>) {
            WriteU32(std::bit_cast<uint32_t>(value));
        } else if constexpr (std::is_same_v<T, std::string>) {
            WriteString(value);
        } else if constexpr (IsPair<T>::value) {
            WriteValue(value.first);
            WriteValue(value.second);
        } else if constexpr (IsSequence<T>::value || IsSet<T>::value || IsMap<T>::value) {
            WriteU32(static_cast<uint32_t>(value.size()));
            if constexpr (IsUnordered<T>::value) {
                // Ascending key order, so that equal containers always give equal bytes.
                std::vector<const typename T::value_type*> sorted;
                sorted.reserve(value.size());
                for (const auto& element : value) {
                    sorted.push_back(&element);
                }
                std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) {
                    if constexpr (IsMap<T>::value) {
                        return a->first < b->first;
                    } else {
                        return *a < *b;
                    }
                });
                for (const auto* element : sorted) {
                    WriteElement<T>(*element);
                }
            } else {
                for (const auto& element : value) {
                    WriteElement<T>(element);
                }
            }
        } else if constexpr (std::is_base_of_v<ISerializable, T>) {
            WriteSection(&value);
        } else if constexpr (IsSharedSerializable<T>::value) {
            WriteSection(value.get());
        } else if constexpr (std::is_same_v<T, std::any>) {
            WriteDynamic(value);
        } else {
            static_assert(kAlwaysFalse<T>, "CSerializer cannot write this type");
        }
    }

    template <class C, class E> void WriteElement(const E& element) {
        if constexpr (serializer_detail::IsMap<C>::value) {
            WriteValue(element.first);
            WriteValue(element.second);
        } else {
            WriteValue(element);
        }
    }

    template <class T> bool ReadValue(T& value) {
        using namespace serializer_detail;
        if constexpr (std::is_same_v<T, bool>) {
            uint8_t b = 0;
            if (!ReadU8(b)) {
                return false;
            }
            value = b != 0; // any non-zero byte is true; never copied into a bool as it is
            return true;
        } else if constexpr (std::is_enum_v<T>) {
            uint32_t v = 0;
            if (!ReadU32(v)) {
                return false;
            }
            value = static_cast<T>(static_cast<std::underlying_type_t<T>>(v));
            return true;
        } else if constexpr (std::is_integral_v<T> && sizeof(T) == 1) {
            uint8_t v = 0;
            if (!ReadU8(v)) {
                return false;
            }
            value = static_cast<T>(v);
            return true;
        } else if constexpr (std::is_integral_v<T> && sizeof(T) == 4) {
            uint32_t v = 0;
            if (!ReadU32(v)) {
                return false;
            }
            value = static_cast<T>(v);
            return true;
        } else if constexpr (std::is_same_v<T, float>) {
            uint32_t v = 0;
            if (!ReadU32(v)) {
                return false;
            }
            value = std::bit_cast<float>(v);
            return true;
        } else if constexpr (std::is_same_v<T, std::string>) {
            return ReadString(value);
        } else if constexpr (IsPair<T>::value) {
            std::remove_const_t<typename T::first_type> first{};
            typename T::second_type second{};
            if (!ReadValue(first) || !ReadValue(second)) {
                return false;
            }
            value = T(std::move(first), std::move(second));
            return true;
        } else if constexpr (IsSequence<T>::value || IsSet<T>::value || IsMap<T>::value) {
            uint32_t count = 0;
            if (!ReadCount(count)) {
                return false;
            }
            // Built aside and swapped in only when complete, so a short read leaves the target unchanged.
            T result;
            for (uint32_t i = 0; i < count; ++i) {
                if constexpr (IsMap<T>::value) {
                    typename T::key_type k{};
                    typename T::mapped_type v{};
                    if (!ReadValue(k) || !ReadValue(v)) {
                        return false;
                    }
                    result.emplace(std::move(k), std::move(v));
                } else {
                    typename T::value_type v{};
                    if (!ReadValue(v)) {
                        return false;
                    }
                    if constexpr (IsSet<T>::value) {
                        result.insert(std::move(v));
                    } else {
                        result.push_back(std::move(v));
                    }
                }
            }
            value = std::move(result);
            return true;
        } else if constexpr (std::is_base_of_v<ISerializable, T>) {
            return ReadSection(value);
        } else if constexpr (IsSharedSerializable<T>::value) {
            auto object = std::make_shared<typename T::element_type>();
            if (!ReadSection(*object)) {
                return false;
            }
            value = std::move(object);
            return true;
        } else if constexpr (std::is_same_v<T, std::any>) {
            return ReadDynamic(value);
        } else {
            static_assert(kAlwaysFalse<T>, "CSerializer cannot read this type");
        }
    }

    CBinaryStream stream_;
    bool indexed_;
    bool truncated_ = false;
    std::unique_ptr<CSerializer> child_;
    std::unordered_map<uint32_t, uint32_t> keyIndex_;
};

} // namespace vordane
