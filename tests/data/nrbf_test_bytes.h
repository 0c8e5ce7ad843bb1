/*
 * Appends little-endian numbers, length-prefixed strings and whole records to one growing byte
 * vector. The record methods write their type code first and are built from the primitive ones,
 * and each call returns the same object, so a stream reads as one chain. Nothing checks ids, order
 * or counts: the caller writes the header first, the member values right after their class record
 * and the end record last. That freedom also lets tests build broken streams on purpose.
 */
#pragma once
// A small, deliberately separate byte builder for hand-made streams in the save codec tests, so
// that expected bytes do not come from the writer under test.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace zel::testing {

// Binary type codes and primitive type codes, spelled out as the tests use them.
enum Bt : uint8_t { kPrim = 0, kStr = 1, kObj = 2, kSysClass = 3, kClass = 4, kObjArr = 5, kStrArr = 6, kPrimArr = 7 };
enum Pt : uint8_t {
    kBool = 1, kByte = 2, kChar = 3, kDecimal = 5, kDouble = 6, kInt16 = 7, kInt32 = 8, kInt64 = 9, kSByte = 10,
    kSingle = 11, kTimeSpan = 12, kDateTime = 13, kUInt16 = 14, kUInt32 = 15, kUInt64 = 16, kString = 18,
};

struct Member {
    std::string name;
    uint8_t binaryType = kPrim;
    uint8_t primitive = kInt32;  // for kPrim and kPrimArr
    std::string className = {};  // for kSysClass and kClass
    int32_t library = 0;         // for kClass
};

class Bytes {
public:
    std::vector<uint8_t> v;

    Bytes& u8(uint8_t b) { v.push_back(b); return *this; }
    // Lowest byte first: le(300, 4) appends 2C 01 00 00. n must stay within 8, since a shift by 64
    // bits or more is undefined.
    Bytes& le(uint64_t x, int n) {
        for (int i = 0; i < n; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
        return *this;
    }
    Bytes& i32(int32_t x) { return le(static_cast<uint32_t>(x), 4); }
    Bytes& i64(int64_t x) { return le(static_cast<uint64_t>(x), 8); }
    Bytes& f64(double d) {
        uint64_t x;
        std::memcpy(&x, &d, 8);
        return le(x, 8);
    }
    Bytes& raw(std::initializer_list<uint8_t> bytes) { v.insert(v.end(), bytes); return *this; }
    Bytes& raw(const std::vector<uint8_t>& bytes) { v.insert(v.end(), bytes.begin(), bytes.end()); return *this; }
    // The length goes first, seven bits per byte from the low end, with the high bit set while
    // more follow: 200 becomes C8 01. The do-while makes a length of zero still take one byte.
    Bytes& str(std::string_view s) {
        std::size_t n = s.size();
        do {
            uint8_t b = n & 0x7F;
            n >>= 7;
            v.push_back(n ? (b | 0x80) : b);
        } while (n);
        v.insert(v.end(), s.begin(), s.end());
        return *this;
    }

    Bytes& header(int32_t root = 1, int32_t headerId = -1, int32_t major = 1, int32_t minor = 0) {
        return u8(0).i32(root).i32(headerId).i32(major).i32(minor);
    }
    Bytes& library(int32_t id, std::string_view name) { return u8(12).i32(id).str(name); }
    // The format groups this by kind, hence three passes: all names, then all type codes, then the
    // extra type details. The values are not written here; the caller appends them in member
    // order.
    Bytes& classTyped(int32_t id, std::string_view name, const std::vector<Member>& members, int32_t library) {
        u8(5).i32(id).str(name).i32(static_cast<int32_t>(members.size()));
        for (const auto& m : members) str(m.name);
        for (const auto& m : members) u8(m.binaryType);
        for (const auto& m : members) {
            if (m.binaryType == kPrim || m.binaryType == kPrimArr) u8(m.primitive);
            if (m.binaryType == kSysClass || m.binaryType == kClass) str(m.className);
            if (m.binaryType == kClass) i32(m.library);
        }
        return i32(library);
    }
    Bytes& classUntyped(int32_t id, std::string_view name, const std::vector<std::string>& members, int32_t library) {
        u8(3).i32(id).str(name).i32(static_cast<int32_t>(members.size()));
        for (const auto& m : members) str(m);
        return i32(library);
    }
    Bytes& classWithId(int32_t id, int32_t metadataId) { return u8(1).i32(id).i32(metadataId); }
    Bytes& string(int32_t id, std::string_view s) { return u8(6).i32(id).str(s); }
    Bytes& primTyped(uint8_t type) { return u8(8).u8(type); }  // follow with the raw value
    Bytes& ref(int32_t id) { return u8(9).i32(id); }
    Bytes& null() { return u8(10); }
    Bytes& end() { return u8(11); }
};

}  // namespace zel::testing
