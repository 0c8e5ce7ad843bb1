#pragma once
// Reader and writer for the MS-NRBF binary object stream, the format our save files use.
//
// The reader turns a whole stream into a Document: the header fields, the libraries and every
// object record (classes, strings, arrays) keyed by object id, with member values as primitives,
// nulls or references to other objects. It never trusts the input: every read is bounds-checked,
// counts are capped against the bytes left, nesting is limited, and any fault is reported as
// "offset N: reason" instead of crashing.
//
// The writer emits the records one at a time; the caller is responsible for their order.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zel::nrbf {

enum class RecordType : uint8_t {
    SerializedStreamHeader = 0,
    ClassWithId = 1,
    SystemClassWithMembers = 2,
    ClassWithMembers = 3,
    SystemClassWithMembersAndTypes = 4,
    ClassWithMembersAndTypes = 5,
    BinaryObjectString = 6,
    BinaryArray = 7,
    MemberPrimitiveTyped = 8,
    MemberReference = 9,
    ObjectNull = 10,
    MessageEnd = 11,
    BinaryLibrary = 12,
    ObjectNullMultiple256 = 13,
    ObjectNullMultiple = 14,
    ArraySinglePrimitive = 15,
    ArraySingleObject = 16,
    ArraySingleString = 17,
    MethodCall = 21,
    MethodReturn = 22,
};

enum class BinaryType : uint8_t {
    Primitive = 0,
    String = 1,
    Object = 2,
    SystemClass = 3,
    Class = 4,
    ObjectArray = 5,
    StringArray = 6,
    PrimitiveArray = 7,
};

enum class PrimitiveType : uint8_t {
    Boolean = 1,
    Byte = 2,
    Char = 3,
    Decimal = 5,
    Double = 6,
    Int16 = 7,
    Int32 = 8,
    Int64 = 9,
    SByte = 10,
    Single = 11,
    TimeSpan = 12,
    DateTime = 13,
    UInt16 = 14,
    UInt32 = 15,
    UInt64 = 16,
    Null = 17,
    String = 18,
};

enum class BinaryArrayType : uint8_t {
    Single = 0,
    Jagged = 1,
    Rectangular = 2,
    SingleOffset = 3,
    JaggedOffset = 4,
    RectangularOffset = 5,
};

std::string_view name(RecordType type);
std::string_view name(BinaryType type);
std::string_view name(PrimitiveType type);

// True for the primitive types that may carry a value (everything but Null and the unused codes).
bool isValuePrimitive(PrimitiveType type);

// A member or array element: null, a primitive, or a reference to an object by id (objects
// written inline are stored in the Document too, so they appear here as references).
//
// Payload by primitive type: Boolean -> bool; SByte, Int16, Int32, Int64, TimeSpan (ticks) ->
// int64_t; Byte, UInt16, UInt32, UInt64, DateTime (raw 64 bits: ticks and kind) -> uint64_t;
// Single, Double -> double; Char (one UTF-8 encoded character), Decimal (its text form),
// String -> std::string.
struct Value {
    enum class Kind : uint8_t { Null, Primitive, Reference };
    using Payload = std::variant<std::monostate, bool, int64_t, uint64_t, double, std::string>;

    Kind kind = Kind::Null;
    PrimitiveType type = PrimitiveType::Null;
    Payload payload;
    int32_t reference = 0;

    static Value null() { return {}; }
    static Value ref(int32_t objectId);
    static Value boolean(bool v);
    static Value int32(int32_t v);
    // The factories below do not range-check; the writer does.
    static Value signedInt(PrimitiveType type, int64_t v);     // SByte, Int16/32/64, TimeSpan
    static Value unsignedInt(PrimitiveType type, uint64_t v);  // Byte, UInt16/32/64, DateTime
    static Value real(PrimitiveType type, double v);           // Single, Double
    static Value text(PrimitiveType type, std::string v);      // Char, Decimal, String

    bool isNull() const { return kind == Kind::Null; }
    bool isPrimitive() const { return kind == Kind::Primitive; }
    bool isReference() const { return kind == Kind::Reference; }
    // The value of an integer primitive (SByte, Byte, Int16 ... UInt64) when it fits in int64.
    std::optional<int64_t> integer() const;

    bool operator==(const Value&) const = default;
};

// How a member (or array element) is encoded: BinaryTypeEnumeration plus its additional info.
struct MemberType {
    BinaryType binaryType = BinaryType::Object;
    PrimitiveType primitiveType = PrimitiveType::Null;  // Primitive and PrimitiveArray
    std::string className;                              // SystemClass and Class
    int32_t libraryId = 0;                              // Class

    static MemberType primitive(PrimitiveType type) { return {BinaryType::Primitive, type, {}, 0}; }
    static MemberType string() { return {BinaryType::String, PrimitiveType::Null, {}, 0}; }
    static MemberType object() { return {BinaryType::Object, PrimitiveType::Null, {}, 0}; }

    bool operator==(const MemberType&) const = default;
};

struct ClassMetadata {
    std::string name;
    std::vector<std::string> memberNames;
    bool hasMemberTypes = false;          // false for the ...WithMembers (untyped) records
    std::vector<MemberType> memberTypes;  // one per member when hasMemberTypes
    bool systemClass = false;
    int32_t libraryId = 0;                // when !systemClass
};

struct ClassObject {
    std::shared_ptr<const ClassMetadata> metadata;  // shared with ClassWithId records
    std::vector<Value> values;                      // one per member, in member order
    std::size_t offset = 0;                         // where the record starts in the stream

    const std::string& className() const { return metadata->name; }
    // The value of the first member with this name, or nullptr.
    const Value* member(std::string_view name) const;
};

struct StringObject {
    std::string value;
};

struct ArrayObject {
    struct Element {
        int64_t index;  // flat index, row-major for rectangular arrays
        Value value;
    };
    BinaryArrayType arrayType = BinaryArrayType::Single;
    std::vector<int32_t> lengths;      // one per dimension
    std::vector<int32_t> lowerBounds;  // one per dimension (zeros unless an offset array)
    MemberType elementType;
    int64_t length = 0;                // total element count
    std::vector<Element> elements;     // the non-null elements, by ascending index

    // The element at a flat index; null when absent or out of range.
    Value at(int64_t index) const;
};

using Object = std::variant<ClassObject, StringObject, ArrayObject>;

struct Document {
    int32_t rootId = 0;
    int32_t headerId = 0;
    int32_t majorVersion = 0;
    int32_t minorVersion = 0;
    std::map<int32_t, std::string> libraries;
    std::map<int32_t, Object> objects;
    std::size_t trailingBytes = 0;  // bytes after MessageEnd, not read

    const Object* find(int32_t objectId) const;
    const ClassObject* findClass(int32_t objectId) const;
    const ClassObject* root() const { return findClass(rootId); }
};

struct Limits {
    int maxDepth = 64;  // nesting of inline objects
};

// Parses one stream: the header and records up to MessageEnd; bytes after it are not read (their
// count is in trailingBytes). Checks
// that every reference and library id resolves. On failure returns false, sets `error` to
// "offset N: reason" and leaves `out` unspecified.
bool read(std::span<const uint8_t> bytes, Document& out, std::string& error, const Limits& limits = {});

// A byte string made safe for a one-line message: non-printable bytes escaped, cut at `max`.
std::string printable(std::string_view text, std::size_t max = 48);

// Emits records and raw values into a byte buffer. Throws std::invalid_argument for values the
// format cannot carry (a string longer than 2^31 - 1 bytes, a primitive out of its type's range).
class Writer {
public:
    struct Member {
        std::string_view name;
        MemberType type;
    };

    // Raw little-endian values.
    void u8(uint8_t v);
    void i8(int8_t v) { u8(static_cast<uint8_t>(v)); }
    void u16(uint16_t v);
    void i16(int16_t v) { u16(static_cast<uint16_t>(v)); }
    void u32(uint32_t v);
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void u64(uint64_t v);
    void i64(int64_t v) { u64(static_cast<uint64_t>(v)); }
    void f32(float v);
    void f64(double v);
    void boolean(bool v) { u8(v ? 1 : 0); }
    // The 7-bit variable-length byte count, then the bytes.
    void lengthPrefixedString(std::string_view text);
    // A primitive value without record type, as class members and primitive arrays hold them.
    void primitive(const Value& value);

    // Records.
    void header(int32_t rootId, int32_t headerId = -1, int32_t majorVersion = 1, int32_t minorVersion = 0);
    void binaryLibrary(int32_t libraryId, std::string_view name);
    void classWithMembersAndTypes(int32_t objectId, std::string_view name, std::span<const Member> members,
                                  int32_t libraryId);
    void binaryObjectString(int32_t objectId, std::string_view text);
    void memberPrimitiveTyped(const Value& value);
    void memberReference(int32_t objectId);
    void objectNull();
    void messageEnd();

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::vector<uint8_t> take() { return std::move(bytes_); }

private:
    void recordType(RecordType type) { u8(static_cast<uint8_t>(type)); }
    // Runs `emit`; if it throws, drops what it wrote so no half record is left behind.
    template <typename F>
    void whole(F&& emit) {
        const std::size_t mark = bytes_.size();
        try {
            emit();
        } catch (...) {
            bytes_.resize(mark);
            throw;
        }
    }
    void memberTypeInfo(std::span<const Member> members);

    std::vector<uint8_t> bytes_;
};

}  // namespace zel::nrbf
