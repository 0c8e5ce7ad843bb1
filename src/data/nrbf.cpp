/*
 * Reads and writes the .NET binary serialization stream format (NRBF) that holds an object graph
 * as a sequence of typed records. On the reading side, read() runs a one-shot Parser over the
 * bytes, which fills a Document with libraries and objects keyed by id; nested objects become
 * Reference values rather than copies, and the accessors look them up afterwards. Parser errors
 * travel as a thrown Failure and come out of read() as false plus a message with the byte offset.
 * The Writer appends records to a byte buffer in the order its methods are called, so the caller
 * is responsible for a sequence that forms a whole stream. The Value factories and the type
 * helpers at the top serve both directions.
 */
#include "data/nrbf.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

namespace zel::nrbf {

// ---------------------------------------------------------------------------------------------
// Names and small helpers

std::string_view name(RecordType type) {
    // The argument is often a byte cast straight from the stream, so it may match no enumerator;
    // such codes leave the switch and reach the fallback. The views point to string literals and
    // therefore never dangle.
    switch (type) {
    case RecordType::SerializedStreamHeader: return "SerializationHeader";
    case RecordType::ClassWithId: return "ClassWithId";
    case RecordType::SystemClassWithMembers: return "SystemClassWithMembers";
    case RecordType::ClassWithMembers: return "ClassWithMembers";
    case RecordType::SystemClassWithMembersAndTypes: return "SystemClassWithMembersAndTypes";
    case RecordType::ClassWithMembersAndTypes: return "ClassWithMembersAndTypes";
    case RecordType::BinaryObjectString: return "BinaryObjectString";
    case RecordType::BinaryArray: return "BinaryArray";
    case RecordType::MemberPrimitiveTyped: return "MemberPrimitiveTyped";
    case RecordType::MemberReference: return "MemberReference";
    case RecordType::ObjectNull: return "ObjectNull";
    case RecordType::MessageEnd: return "MessageEnd";
    case RecordType::BinaryLibrary: return "BinaryLibrary";
    case RecordType::ObjectNullMultiple256: return "ObjectNullMultiple256";
    case RecordType::ObjectNullMultiple: return "ObjectNullMultiple";
    case RecordType::ArraySinglePrimitive: return "ArraySinglePrimitive";
    case RecordType::ArraySingleObject: return "ArraySingleObject";
    case RecordType::ArraySingleString: return "ArraySingleString";
    case RecordType::MethodCall: return "MethodCall";
    case RecordType::MethodReturn: return "MethodReturn";
    }
    // recordTypeText() compares against this exact wording to decide whether to add the numeric
    // code, so the two texts must change together.
    return "unknown record type";
}

std::string_view name(BinaryType type) {
    switch (type) {
    case BinaryType::Primitive: return "Primitive";
    case BinaryType::String: return "String";
    case BinaryType::Object: return "Object";
    case BinaryType::SystemClass: return "SystemClass";
    case BinaryType::Class: return "Class";
    case BinaryType::ObjectArray: return "ObjectArray";
    case BinaryType::StringArray: return "StringArray";
    case BinaryType::PrimitiveArray: return "PrimitiveArray";
    }
    return "unknown binary type";
}

std::string_view name(PrimitiveType type) {
    switch (type) {
    case PrimitiveType::Boolean: return "Boolean";
    case PrimitiveType::Byte: return "Byte";
    case PrimitiveType::Char: return "Char";
    case PrimitiveType::Decimal: return "Decimal";
    case PrimitiveType::Double: return "Double";
    case PrimitiveType::Int16: return "Int16";
    case PrimitiveType::Int32: return "Int32";
    case PrimitiveType::Int64: return "Int64";
    case PrimitiveType::SByte: return "SByte";
    case PrimitiveType::Single: return "Single";
    case PrimitiveType::TimeSpan: return "TimeSpan";
    case PrimitiveType::DateTime: return "DateTime";
    case PrimitiveType::UInt16: return "UInt16";
    case PrimitiveType::UInt32: return "UInt32";
    case PrimitiveType::UInt64: return "UInt64";
    case PrimitiveType::Null: return "Null";
    case PrimitiveType::String: return "String";
    }
    // Parser::primitive() passes these names on as the label in its truncation messages, so they
    // show up in the error text of read().
    return "unknown primitive type";
}

// Accepts the type codes that can stand for an actual value: 1 to 18 without the unassigned 4 and
// without Null. The parser applies it to type bytes from the stream, the writer to types given by
// its caller.
bool isValuePrimitive(PrimitiveType type) {
    const auto code = static_cast<uint8_t>(type);
    return code >= 1 && code <= 18 && code != 4 && type != PrimitiveType::Null;
}

namespace {

// Which payload alternative a primitive type carries (index into Value::Payload).
enum class PayloadKind { None, Bool, Signed, Unsigned, Real, Text };

// Writer::primitive() uses this to know which payload alternative to expect. TimeSpan counts as
// signed and DateTime as unsigned because each is carried as its raw 64 bits, and Decimal is text
// because the format stores it as a string.
PayloadKind payloadKind(PrimitiveType type) {
    switch (type) {
    case PrimitiveType::Boolean: return PayloadKind::Bool;
    case PrimitiveType::SByte:
    case PrimitiveType::Int16:
    case PrimitiveType::Int32:
    case PrimitiveType::Int64:
    case PrimitiveType::TimeSpan: return PayloadKind::Signed;
    case PrimitiveType::Byte:
    case PrimitiveType::UInt16:
    case PrimitiveType::UInt32:
    case PrimitiveType::UInt64:
    case PrimitiveType::DateTime: return PayloadKind::Unsigned;
    case PrimitiveType::Single:
    case PrimitiveType::Double: return PayloadKind::Real;
    case PrimitiveType::Char:
    case PrimitiveType::Decimal:
    case PrimitiveType::String: return PayloadKind::Text;
    case PrimitiveType::Null: break;
    }
    return PayloadKind::None;
}

// The fewest bytes one raw value of this type takes.
std::size_t minEncodedSize(PrimitiveType type) {
    // The parser uses this in two ways: as a lower bound when it checks an array against the bytes
    // left, and as the exact width when it reads the unsigned types and DateTime. The entries for
    // those types must therefore stay exact.
    switch (type) {
    case PrimitiveType::Int16:
    case PrimitiveType::UInt16: return 2;
    case PrimitiveType::Int32:
    case PrimitiveType::UInt32:
    case PrimitiveType::Single: return 4;
    case PrimitiveType::Int64:
    case PrimitiveType::UInt64:
    case PrimitiveType::Double:
    case PrimitiveType::TimeSpan:
    case PrimitiveType::DateTime: return 8;
    // One byte is exact for Boolean, Byte and SByte. For Char it is the shortest UTF-8 form, and
    // for Decimal and String it is the length prefix of an empty string.
    default: return 1;
    }
}

// Byte length of a UTF-8 sequence from its lead byte; 0 when it cannot lead one.
std::size_t utf8SequenceLength(uint8_t lead) {
    // The count of leading one bits gives the length: 0xC3 (binary 11000011) leads two bytes and
    // 0xE2 leads three. Continuation bytes 0x80 to 0xBF and bytes from 0xF8 up match no pattern
    // and give 0.
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

// The length announced by the lead byte must equal the whole size, so "ab" fails (1 against 2)
// while the bytes C3 A9 pass. The empty test has to come first because s[0] is read next.
bool isSingleUtf8Char(std::string_view s) {
    if (s.empty()) return false;
    const std::size_t n = utf8SequenceLength(static_cast<uint8_t>(s[0]));
    if (n == 0 || n != s.size()) return false;
    return std::all_of(s.begin() + 1, s.end(), [](char c) { return (static_cast<uint8_t>(c) & 0xC0) == 0x80; });
}

// These are the five records that Parser::classRecord() can parse. Parser::valueRecord() lists the
// same five in its switch, so a change here needs the same change there.
bool isClassRecord(RecordType t) {
    return t == RecordType::ClassWithId || t == RecordType::SystemClassWithMembers ||
           t == RecordType::ClassWithMembers || t == RecordType::SystemClassWithMembersAndTypes ||
           t == RecordType::ClassWithMembersAndTypes;
}

// The counterpart for Parser::arrayRecord(); valueRecord() repeats these four cases as well.
bool isArrayRecord(RecordType t) {
    return t == RecordType::BinaryArray || t == RecordType::ArraySinglePrimitive ||
           t == RecordType::ArraySingleObject || t == RecordType::ArraySingleString;
}

// "MethodCall record", "unknown record type 99".
std::string recordTypeText(uint8_t code) {
    const std::string_view n = name(static_cast<RecordType>(code));
    if (n == "unknown record type") return "unknown record type " + std::to_string(code);
    return std::string(n) + " record";
}

}  // namespace

// Makes bytes from a stream fit for an error message: printable ASCII stays and everything else
// becomes \x and two hex digits. The backslash is escaped too (as \x5c), so an escape in the
// output cannot be confused with literal text.
std::string printable(std::string_view text, std::size_t max) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The limit is tested before each input byte, not after, so an escape begun just below it
        // is finished and the result can run slightly over max, plus the dots. With max 3, "abcd"
        // gives "abc..." while "abc" comes back unchanged.
        if (out.size() >= max) {
            out += "...";
            break;
        }
        const auto c = static_cast<uint8_t>(text[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Value and document accessors

Value Value::ref(int32_t objectId) {
    // Stores just the id; nothing here checks that such an object exists. Document::find()
    // resolves it later.
    Value v;
    v.kind = Kind::Reference;
    v.reference = objectId;
    return v;
}

Value Value::boolean(bool b) {
    Value v;
    v.kind = Kind::Primitive;
    v.type = PrimitiveType::Boolean;
    v.payload = b;
    return v;
}

// The number is widened to int64_t, the payload alternative shared by all signed types, so code
// that reads the payload needs to look for one signed type only.
Value Value::int32(int32_t i) { return signedInt(PrimitiveType::Int32, i); }

// No range check happens here: an SByte of 1000 can be built, and it is Writer::primitive() that
// refuses it.
Value Value::signedInt(PrimitiveType type, int64_t i) {
    Value v;
    v.kind = Kind::Primitive;
    v.type = type;
    v.payload = i;
    return v;
}

Value Value::unsignedInt(PrimitiveType type, uint64_t u) {
    Value v;
    v.kind = Kind::Primitive;
    v.type = type;
    v.payload = u;
    return v;
}

// Single values are also held as double, which represents every float exactly, so a Single read
// from a stream can be written back without loss.
Value Value::real(PrimitiveType type, double d) {
    Value v;
    v.kind = Kind::Primitive;
    v.type = type;
    v.payload = d;
    return v;
}

// Serves Char, Decimal and String. The text is taken as it is; that a Char holds exactly one
// character is checked when it is written.
Value Value::text(PrimitiveType type, std::string s) {
    Value v;
    v.kind = Kind::Primitive;
    v.type = type;
    v.payload = std::move(s);
    return v;
}

// Gives one view over all integer widths, signed or not. TimeSpan and DateTime are turned away
// although their payloads are integers, since they are times and not counts; Boolean, real and
// text payloads give nullopt because neither get_if matches.
std::optional<int64_t> Value::integer() const {
    if (kind != Kind::Primitive || type == PrimitiveType::TimeSpan || type == PrimitiveType::DateTime) {
        return std::nullopt;
    }
    if (const auto* i = std::get_if<int64_t>(&payload)) return *i;
    if (const auto* u = std::get_if<uint64_t>(&payload)) {
        // A UInt64 above 2^63 - 1 has no int64_t equivalent and yields nullopt instead of wrapping
        // to a negative number.
        if (*u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return static_cast<int64_t>(*u);
    }
    return std::nullopt;
}

// Pairs names with values by position, so both vectors must keep the same order. If a name occurs
// twice, the first one wins. The returned pointer leads into values and is valid only as long as
// that vector is not changed.
const Value* ClassObject::member(std::string_view memberName) const {
    if (!metadata) return nullptr;
    const auto& names = metadata->memberNames;
    for (std::size_t i = 0; i < names.size() && i < values.size(); ++i) {
        if (names[i] == memberName) return &values[i];
    }
    return nullptr;
}

// The elements are stored sparsely and sorted by index, which is what makes the binary search
// valid. With entries at 0 and 5, at(3) lands on the entry for 5, sees another index and returns
// null; an index outside the array gives null in the same way.
Value ArrayObject::at(int64_t index) const {
    const auto it = std::lower_bound(elements.begin(), elements.end(), index,
                                     [](const Element& e, int64_t i) { return e.index < i; });
    if (it != elements.end() && it->index == index) return it->value;
    return Value::null();
}

const Object* Document::find(int32_t objectId) const {
    const auto it = objects.find(objectId);
    return it == objects.end() ? nullptr : &it->second;
}

// Returns nullptr both when the id is absent and when it belongs to a string or an array, so a
// caller that must tell these apart has to use find().
const ClassObject* Document::findClass(int32_t objectId) const {
    const Object* o = find(objectId);
    return o ? std::get_if<ClassObject>(o) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Reader

namespace {

// Carries an error from any depth of the recursive parser up to read(). It does not derive from
// std::exception, so read() catches it by its own type.
struct Failure {
    std::size_t offset;
    std::string reason;
};

// A parser for a single pass over one stream. The position only moves forward, and each record
// method expects that its type byte has already been consumed, receiving the offset of that byte
// as `at` for error messages.
class Parser {
public:
    Parser(std::span<const uint8_t> bytes, Document& doc, const Limits& limits)
        : bytes_(bytes), doc_(doc), limits_(limits),
          // Every stored value takes at least one input byte, except those a null run expands to;
          // this bounds what such runs can make us store.
          valueBudget_(4 * static_cast<int64_t>(bytes.size()) + 64) {}

    void run();

private:
    // What one value record yields. A null run of 3 comes back as a null value with extraNulls 2,
    // and the caller has to fill or skip the two further places.
    struct Slot {
        Value value;
        int64_t extraNulls = 0;  // an ObjectNullMultiple covers this many following slots too
    };

    // The subtraction cannot wrap, because pos_ is advanced only over bytes that need() has
    // confirmed. A new reading method must keep to that order.
    std::size_t left() const { return bytes_.size() - pos_; }

    [[noreturn]] void fail(std::size_t offset, std::string reason) { throw Failure{offset, std::move(reason)}; }

    // Compares against what is left instead of adding n to pos_, so a huge length from the stream
    // cannot overflow the test.
    void need(std::size_t n, std::string_view what) {
        if (left() < n) {
            fail(pos_, "truncated " + std::string(what) + ": needs " + std::to_string(n) + " bytes, " +
                           std::to_string(left()) + " left");
        }
    }

    // Puts the lowest byte first: 34 12 becomes 0x1234. n may be at most 8, since a larger one
    // would shift past the width of the result.
    uint64_t unsignedLE(std::size_t n, std::string_view what) {
        need(n, what);
        uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(bytes_[pos_ + i]) << (8 * i);
        pos_ += n;
        return v;
    }
    uint8_t u8(std::string_view what) { return static_cast<uint8_t>(unsignedLE(1, what)); }
    // Goes through uint32_t so that the top bit becomes the sign: FF FF FF FF gives -1.
    int32_t i32(std::string_view what) { return static_cast<int32_t>(static_cast<uint32_t>(unsignedLE(4, what))); }

    // A non-negative int32 count whose items each take at least `minBytesEach` of what is left.
    int32_t count(std::string_view what, std::size_t minBytesEach) {
        const std::size_t at = pos_;
        const int32_t n = i32(what);
        if (n < 0) fail(at, "negative " + std::string(what) + " " + std::to_string(n));
        // The product is taken in 64 bits, so a large count cannot wrap around to a small one. A
        // minBytesEach of 0 switches this test off, which array lengths need because a null run
        // covers many elements with a few bytes.
        if (static_cast<uint64_t>(n) * minBytesEach > left()) {
            fail(at, std::string(what) + " " + std::to_string(n) + " exceeds the " + std::to_string(left()) +
                         " bytes left");
        }
        return n;
    }

    // The length comes in groups of 7 bits, lowest first, with the high bit set on each byte but
    // the last. AC 02 gives 0x2C + (2 << 7) = 300.
    std::string lengthPrefixedString(std::string_view what) {
        const std::size_t at = pos_;
        uint32_t length = 0;
        for (int i = 0;; ++i) {
            const uint8_t b = u8(what);
            // The fifth byte is shifted by 28, so only its low 3 bits fit into 31. The mask also
            // covers the continuation bit, so the loop ends here at the latest.
            if (i == 4 && (b & 0xF8) != 0) fail(at, "length of " + std::string(what) + " does not fit 31 bits");
            length |= static_cast<uint32_t>(b & 0x7F) << (7 * i);
            if ((b & 0x80) == 0) break;
        }
        // Checked before the string is built, so a false length near 2^31 fails without allocating
        // anything.
        need(length, what);
        std::string s(reinterpret_cast<const char*>(bytes_.data() + pos_), length);
        pos_ += length;
        return s;
    }

    // Called before the memory for the values is reserved. A stream of 100 bytes may store 4 * 100
    // + 64 = 464 values in total, shared by all its objects and arrays.
    void spend(int64_t values, std::size_t offset) {
        if (values > valueBudget_) fail(offset, "more values than a stream of this size can hold");
        valueBudget_ -= values;
    }

    // Each type byte for a raw value passes through here, which is why primitive() can rely on a
    // valid type.
    PrimitiveType primitiveType(std::string_view what) {
        const std::size_t at = pos_;
        const auto t = static_cast<PrimitiveType>(u8(what));
        if (!isValuePrimitive(t)) {
            fail(at, "invalid primitive type " + std::to_string(static_cast<int>(t)) + " in " + std::string(what));
        }
        return t;
    }

    Value primitive(PrimitiveType type);
    MemberType additionalInfo(BinaryType type);
    BinaryType binaryType(std::string_view what);

    void header();
    void binaryLibrary(std::size_t at);
    // Each reads one object record (after its type byte) and returns the object id.
    int32_t classRecord(RecordType type, std::size_t at, int depth);
    int32_t stringRecord(std::size_t at);
    int32_t arrayRecord(RecordType type, std::size_t at, int depth);
    Slot valueRecord(int depth, std::string_view context);
    // Reserves the id in the document with an empty object and returns the place to fill. Later
    // insertions do not invalidate std::map iterators, so the place stays usable while nested
    // records are parsed.
    std::map<int32_t, Object>::iterator claim(int32_t objectId, std::size_t at);
    // Nested objects are parsed by recursion, so the depth has to be bounded to keep a deeply
    // nested stream from exhausting the call stack. Top-level records start at 1 and valueRecord()
    // adds one for each level.
    void checkDepth(int depth, std::size_t at) {
        if (depth > limits_.maxDepth) fail(at, "objects nested deeper than " + std::to_string(limits_.maxDepth));
    }

    std::span<const uint8_t> bytes_;
    std::size_t pos_ = 0;
    Document& doc_;
    // Held by reference like the document, so both must outlive the parser.
    const Limits& limits_;
    int64_t valueBudget_;
    // Class descriptions keyed by the id of an object that has that class. Objects of the same
    // class share one description through the pointer.
    std::map<int32_t, std::shared_ptr<const ClassMetadata>> metadata_;
    // References and library ids are collected here and checked at the end of run(), because a
    // record may name an id that is defined further on.
    std::vector<std::pair<std::size_t, int32_t>> references_;  // offset, object id
    std::vector<std::pair<std::size_t, int32_t>> libraryUses_; // offset, library id
};

// Reads the header, then top-level records until MessageEnd, and then settles the collected ids.
// Nested records never reach this loop; valueRecord() consumes them as part of the object that
// contains them.
void Parser::run() {
    header();
    while (true) {
        const std::size_t at = pos_;
        if (left() == 0) fail(at, "stream ends without MessageEnd");
        const uint8_t code = u8("record type");
        const auto type = static_cast<RecordType>(code);
        if (type == RecordType::MessageEnd) break;
        if (type == RecordType::BinaryLibrary) {
            binaryLibrary(at);
        } else if (isClassRecord(type)) {
            classRecord(type, at, 1);
        } else if (type == RecordType::BinaryObjectString) {
            stringRecord(at);
        } else if (isArrayRecord(type)) {
            arrayRecord(type, at, 1);
        } else {
            fail(at, recordTypeText(code) + " where an object record was expected");
        }
    }
    // The message ends at MessageEnd; whatever follows is not part of it (a reader of the format
    // stops there too). The caller learns how much was left unread.
    doc_.trailingBytes = left();
    // Only now are all ids known, so a forward reference has had its chance to be met. The stored
    // offset makes the message point at the reference itself and not at the end of the stream.
    for (const auto& [at, id] : references_) {
        if (!doc_.objects.contains(id)) fail(at, "reference to object id " + std::to_string(id) + ", which the stream lacks");
    }
    for (const auto& [at, id] : libraryUses_) {
        if (!doc_.libraries.contains(id)) fail(at, "library id " + std::to_string(id) + " is never defined");
    }
}

// Takes 17 bytes: the type byte and four int32 fields. Only version 1.0 is accepted, and a
// mismatch is reported at offset 9, where the version begins. The root id is merely stored and is
// not among the references that run() checks.
void Parser::header() {
    if (bytes_.empty()) fail(0, "empty stream");
    const uint8_t code = u8("record type");
    if (code != static_cast<uint8_t>(RecordType::SerializedStreamHeader)) {
        fail(0, "stream starts with " + recordTypeText(code) + " instead of a serialization header");
    }
    doc_.rootId = i32("header");
    doc_.headerId = i32("header");
    const std::size_t versionAt = pos_;
    doc_.majorVersion = i32("header");
    doc_.minorVersion = i32("header");
    if (doc_.majorVersion != 1 || doc_.minorVersion != 0) {
        fail(versionAt, "unsupported format version " + std::to_string(doc_.majorVersion) + "." +
                            std::to_string(doc_.minorVersion));
    }
}

void Parser::binaryLibrary(std::size_t at) {
    const int32_t id = i32("library id");
    std::string libraryName = lengthPrefixedString("library name");
    // try_emplace leaves its argument unmoved when the key already exists, so libraryName can
    // still be compared below. The same definition may therefore be repeated, while a different
    // name for the id is an error.
    const auto [it, inserted] = doc_.libraries.try_emplace(id, std::move(libraryName));
    if (!inserted && it->second != libraryName) {
        fail(at, "library id " + std::to_string(id) + " defined twice with different names");
    }
}

std::map<int32_t, Object>::iterator Parser::claim(int32_t objectId, std::size_t at) {
    const auto [it, inserted] = doc_.objects.try_emplace(objectId);
    if (!inserted) fail(at, "object id " + std::to_string(objectId) + " used twice");
    return it;
}

BinaryType Parser::binaryType(std::string_view what) {
    const std::size_t at = pos_;
    const uint8_t code = u8(what);
    // The check must come before the cast result is used, since later switches would treat an
    // unknown code as a type without further data and lose their place in the stream.
    if (code > static_cast<uint8_t>(BinaryType::PrimitiveArray)) {
        fail(at, "invalid binary type " + std::to_string(code) + " in " + std::string(what));
    }
    return static_cast<BinaryType>(code);
}

// Reads the data that follows a type code. Only four types have any: the primitive ones a type
// byte, SystemClass a name, and Class a name and a library id. For the others nothing is consumed.
MemberType Parser::additionalInfo(BinaryType type) {
    MemberType m;
    m.binaryType = type;
    switch (type) {
    case BinaryType::Primitive:
    case BinaryType::PrimitiveArray: m.primitiveType = primitiveType("member type"); break;
    case BinaryType::SystemClass: m.className = lengthPrefixedString("class type name"); break;
    case BinaryType::Class:
        m.className = lengthPrefixedString("class type name");
        m.libraryId = i32("class type library id");
        break;
    default: break;
    }
    return m;
}

// Reads a raw value with no record byte in front. The type must already have passed
// isValuePrimitive().
Value Parser::primitive(PrimitiveType type) {
    const std::string_view what = name(type);
    switch (type) {
    case PrimitiveType::Boolean: return Value::boolean(u8(what) != 0);
    case PrimitiveType::Byte:
    case PrimitiveType::UInt16:
    case PrimitiveType::UInt32:
    case PrimitiveType::UInt64:
    case PrimitiveType::DateTime: return Value::unsignedInt(type, unsignedLE(minEncodedSize(type), what));
    // The cast to the narrow signed type has to happen before widening to int64_t: the byte FF
    // becomes -1, whereas widening it directly would give 255. The wider signed types below do the
    // same.
    case PrimitiveType::SByte: return Value::signedInt(type, static_cast<int8_t>(unsignedLE(1, what)));
    case PrimitiveType::Int16: return Value::signedInt(type, static_cast<int16_t>(unsignedLE(2, what)));
    case PrimitiveType::Int32: return Value::signedInt(type, static_cast<int32_t>(unsignedLE(4, what)));
    case PrimitiveType::Int64:
    case PrimitiveType::TimeSpan: return Value::signedInt(type, static_cast<int64_t>(unsignedLE(8, what)));
    case PrimitiveType::Single:
        return Value::real(type, std::bit_cast<float>(static_cast<uint32_t>(unsignedLE(4, what))));
    case PrimitiveType::Double: return Value::real(type, std::bit_cast<double>(unsignedLE(8, what)));
    // A Char has no length prefix; its lead byte tells how many bytes follow. For E2 82 AC the
    // lead gives 3, and two continuation bytes are then read and checked.
    case PrimitiveType::Char: {
        const std::size_t at = pos_;
        const uint8_t lead = u8(what);
        const std::size_t n = utf8SequenceLength(lead);
        if (n == 0) fail(at, "Char value starts with invalid UTF-8 byte " + std::to_string(lead));
        // The loop below indexes the buffer directly without going through u8(), so this check is
        // what keeps it within bounds.
        need(n - 1, what);
        std::string s(1, static_cast<char>(lead));
        for (std::size_t i = 1; i < n; ++i) {
            const uint8_t b = bytes_[pos_++];
            if ((b & 0xC0) != 0x80) fail(at, "Char value is not valid UTF-8");
            s += static_cast<char>(b);
        }
        return Value::text(type, std::move(s));
    }
    case PrimitiveType::Decimal:
    case PrimitiveType::String: return Value::text(type, lengthPrefixedString(what));
    case PrimitiveType::Null: break;
    }
    fail(pos_, "invalid primitive type");  // callers validate the type first
}

// Parses any of the five class records, registers the object and its class description, then reads
// one value per member in declared order. Returns the object id so that the caller can store a
// reference.
int32_t Parser::classRecord(RecordType type, std::size_t at, int depth) {
    checkDepth(depth, at);
    std::shared_ptr<const ClassMetadata> meta;
    const int32_t objectId = i32("object id");
    // Claimed before the members are read, so a nested record that reuses this id is rejected as a
    // duplicate.
    auto slot = claim(objectId, at);

    // This short form carries no description of its own and borrows the one from an earlier
    // object. The lookup is immediate, because the members cannot be read without it, so a forward
    // id is an error here.
    if (type == RecordType::ClassWithId) {
        const std::size_t idAt = pos_;
        const int32_t metadataId = i32("metadata id");
        const auto it = metadata_.find(metadataId);
        if (it == metadata_.end()) {
            fail(idAt, "ClassWithId refers to metadata id " + std::to_string(metadataId) + " not seen before");
        }
        meta = it->second;
    } else {
        auto m = std::make_shared<ClassMetadata>();
        m->name = lengthPrefixedString("class name");
        // Each name takes at least its one-byte length prefix. A count of 1000 with 200 bytes left
        // thus fails before anything is reserved.
        const int32_t memberCount = count("member count", 1);
        m->memberNames.reserve(static_cast<std::size_t>(memberCount));
        for (int32_t i = 0; i < memberCount; ++i) m->memberNames.push_back(lengthPrefixedString("member name"));
        m->systemClass = type == RecordType::SystemClassWithMembers || type == RecordType::SystemClassWithMembersAndTypes;
        m->hasMemberTypes =
            type == RecordType::ClassWithMembersAndTypes || type == RecordType::SystemClassWithMembersAndTypes;
        if (m->hasMemberTypes) {
            need(static_cast<std::size_t>(memberCount), "member types");
            std::vector<BinaryType> binaryTypes;
            binaryTypes.reserve(static_cast<std::size_t>(memberCount));
            // The stream lists the type codes of all members first and their further data
            // afterwards, so two loops are needed; a single one would read the second code as data
            // of the first.
            for (int32_t i = 0; i < memberCount; ++i) binaryTypes.push_back(binaryType("member types"));
            m->memberTypes.reserve(binaryTypes.size());
            for (const BinaryType b : binaryTypes) m->memberTypes.push_back(additionalInfo(b));
        }
        // System classes carry no library id in the stream, so reading one would swallow the start
        // of the first member value.
        if (!m->systemClass) {
            const std::size_t libAt = pos_;
            m->libraryId = i32("library id");
            libraryUses_.emplace_back(libAt, m->libraryId);
        }
        meta = std::move(m);
    }
    // Registered before the members are read, because a member may hold an object of the same
    // class. In a linked list, node 1 can contain node 2 as a ClassWithId that names id 1.
    metadata_[objectId] = meta;

    ClassObject object;
    object.metadata = meta;
    object.offset = at;
    const std::size_t memberCount = meta->memberNames.size();
    // A ClassWithId record of 9 bytes and one null run of 5 can fill a class of 1000 members, so
    // the count is charged to the budget before the vector is reserved.
    spend(static_cast<int64_t>(memberCount), at);
    object.values.reserve(memberCount);
    int64_t pendingNulls = 0;
    for (std::size_t i = 0; i < memberCount; ++i) {
        // Only a member declared as primitive is stored as bare bytes. Any other member, and each
        // member of a class without type information, begins with a record type byte.
        const bool rawPrimitive = meta->hasMemberTypes && meta->memberTypes[i].binaryType == BinaryType::Primitive;
        if (pendingNulls > 0) {
            // A primitive member has no null form, so a run that reaches one means the stream and
            // the class description disagree.
            if (rawPrimitive) fail(pos_, "null run covers primitive member '" + printable(meta->memberNames[i]) + "'");
            object.values.push_back(Value::null());
            --pendingNulls;
        } else if (rawPrimitive) {
            object.values.push_back(primitive(meta->memberTypes[i].primitiveType));
        } else {
            Slot s = valueRecord(depth, "member value");
            object.values.push_back(std::move(s.value));
            pendingNulls = s.extraNulls;
        }
    }
    if (pendingNulls > 0) fail(pos_, "null run extends past the last member of '" + printable(meta->name) + "'");
    // The object is built locally and moved in at the end. Nested records have added to the map
    // meanwhile, but the iterator from claim() still points to this entry.
    slot->second = std::move(object);
    return objectId;
}

int32_t Parser::stringRecord(std::size_t at) {
    const int32_t objectId = i32("object id");
    auto slot = claim(objectId, at);
    slot->second = StringObject{lengthPrefixedString("string")};
    return objectId;
}

// Reads the shape of the array, then its elements as one flat sequence, whatever the rank.
// BinaryArray spells out its kind, rank, bounds and element type; the three single-dimension
// records imply them.
int32_t Parser::arrayRecord(RecordType type, std::size_t at, int depth) {
    checkDepth(depth, at);
    ArrayObject array;
    const int32_t objectId = i32("object id");
    if (type == RecordType::BinaryArray) {
        const std::size_t typeAt = pos_;
        const uint8_t arrayType = u8("array type");
        if (arrayType > static_cast<uint8_t>(BinaryArrayType::RectangularOffset)) {
            fail(typeAt, "invalid array type " + std::to_string(arrayType));
        }
        array.arrayType = static_cast<BinaryArrayType>(arrayType);
        const std::size_t rankAt = pos_;
        // Each dimension needs at least a 4-byte length, which lets count() reject an absurd rank
        // early.
        const int32_t rank = count("array rank", 4);
        if (rank < 1 || rank > 32) fail(rankAt, "array rank " + std::to_string(rank) + " out of 1..32");
        const bool offsets = array.arrayType == BinaryArrayType::SingleOffset ||
                             array.arrayType == BinaryArrayType::JaggedOffset ||
                             array.arrayType == BinaryArrayType::RectangularOffset;
        for (int32_t i = 0; i < rank; ++i) array.lengths.push_back(count("array length", 0));
        // Lower bounds are present only for the three offset kinds. For the others zeros are
        // filled in without reading, so lowerBounds always has one entry per dimension.
        for (int32_t i = 0; i < rank; ++i) array.lowerBounds.push_back(offsets ? i32("array lower bound") : 0);
        array.elementType = additionalInfo(binaryType("array element type"));
    } else {
        array.lengths.push_back(count("array length", 0));
        array.lowerBounds.push_back(0);
        if (type == RecordType::ArraySinglePrimitive) {
            array.elementType = MemberType::primitive(primitiveType("array element type"));
        } else if (type == RecordType::ArraySingleString) {
            array.elementType = MemberType::string();
        } else {
            array.elementType = MemberType::object();
        }
    }
    // The limit is tested after each factor, so total and n are both below 2^31 when multiplied
    // and the product fits int64_t. Two dimensions of 65536 give 2^32 and fail. A zero length
    // makes the whole array empty.
    int64_t total = 1;
    for (const int32_t n : array.lengths) {
        total *= n;
        if (total > std::numeric_limits<int32_t>::max()) fail(at, "array of more than 2^31 - 1 elements");
    }
    array.length = total;
    auto slot = claim(objectId, at);

    // Primitive elements lie back to back with no record bytes, so the space they need can be
    // checked before storage is reserved.
    if (array.elementType.binaryType == BinaryType::Primitive) {
        const PrimitiveType pt = array.elementType.primitiveType;
        if (static_cast<uint64_t>(total) * minEncodedSize(pt) > left()) {
            fail(pos_, "truncated array: " + std::to_string(total) + " " + std::string(name(pt)) + " values, " +
                           std::to_string(left()) + " bytes left");
        }
        spend(total, at);
        array.elements.reserve(static_cast<std::size_t>(total));
        for (int64_t i = 0; i < total; ++i) array.elements.push_back({i, primitive(pt)});
    } else {
        for (int64_t i = 0; i < total;) {
            Slot s = valueRecord(depth, "array element");
            // Nulls are not stored and cost no budget, so a long array that is mostly null stays
            // small. ArrayObject::at() returns null for the gaps. Indexes only grow here, which
            // keeps the elements sorted for its search.
            if (!s.value.isNull()) {
                spend(1, at);
                array.elements.push_back({i, std::move(s.value)});
            }
            // Steps over the element and the rest of its null run: a run of 3 at index 1 has
            // extraNulls 2 and moves on to index 4.
            i += 1 + s.extraNulls;
            if (i > total) fail(pos_, "null run extends past the end of the array");
        }
    }
    slot->second = std::move(array);
    return objectId;
}

// Reads the record in the place of one member or element. Nested objects are entered in the
// document under their own ids and only a reference is returned.
Parser::Slot Parser::valueRecord(int depth, std::string_view context) {
    while (true) {
        const std::size_t at = pos_;
        const uint8_t code = u8(context);
        const auto type = static_cast<RecordType>(code);
        Slot s;
        switch (type) {
        // A library definition may stand in front of the value that needs it. It is not a value
        // itself, so the loop goes on to the next record.
        case RecordType::BinaryLibrary: binaryLibrary(at); continue;
        case RecordType::ClassWithId:
        case RecordType::SystemClassWithMembers:
        case RecordType::ClassWithMembers:
        case RecordType::SystemClassWithMembersAndTypes:
        case RecordType::ClassWithMembersAndTypes: s.value = Value::ref(classRecord(type, at, depth + 1)); return s;
        case RecordType::BinaryObjectString: s.value = Value::ref(stringRecord(at)); return s;
        case RecordType::BinaryArray:
        case RecordType::ArraySinglePrimitive:
        case RecordType::ArraySingleObject:
        case RecordType::ArraySingleString: s.value = Value::ref(arrayRecord(type, at, depth + 1)); return s;
        case RecordType::MemberPrimitiveTyped: s.value = primitive(primitiveType("MemberPrimitiveTyped")); return s;
        case RecordType::MemberReference: {
            const int32_t id = i32("reference");
            // The target may come later in the stream, so the id is only noted here and checked in
            // run().
            references_.emplace_back(at, id);
            s.value = Value::ref(id);
            return s;
        }
        case RecordType::ObjectNull: return s;
        case RecordType::ObjectNullMultiple256:
        case RecordType::ObjectNullMultiple: {
            // The two forms differ only in the width of the count, one byte or four. A count below
            // 1 is refused, since it would make extraNulls negative and move the array index
            // backwards or not at all.
            const int32_t n = type == RecordType::ObjectNullMultiple ? i32("null count") : u8("null count");
            if (n < 1) fail(at, "null count " + std::to_string(n) + " is not positive");
            s.extraNulls = n - 1;
            return s;
        }
        default: fail(at, recordTypeText(code) + " where a " + std::string(context) + " was expected");
        }
    }
}

}  // namespace

// Returns true with out filled, or false with error set; error is not touched on success. The
// document is cleared first, and after a failure it may hold part of the stream, including ids
// claimed but not yet filled, so its content should not be used then.
bool read(std::span<const uint8_t> bytes, Document& out, std::string& error, const Limits& limits) {
    out = Document{};
    try {
        Parser(bytes, out, limits).run();
        return true;
    } catch (const Failure& f) {
        error = "offset " + std::to_string(f.offset) + ": " + f.reason;
    } catch (const std::bad_alloc&) {
        error = "out of memory while reading the stream";
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Writer

void Writer::u8(uint8_t v) { bytes_.push_back(v); }

// Shifts the lowest byte out first, whatever the byte order of the machine; 0x1234 is stored as 34
// 12. The wider versions work alike.
void Writer::u16(uint16_t v) {
    for (int i = 0; i < 2; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Writer::u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Writer::u64(uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The bit pattern is copied, not the number converted, so the parser's bit_cast restores the same
// value.
void Writer::f32(float v) { u32(std::bit_cast<uint32_t>(v)); }

void Writer::f64(double v) { u64(std::bit_cast<uint64_t>(v)); }

// Writes the length in the 7-bit form that Parser::lengthPrefixedString() reads, then the bytes
// unchanged. The size limit matches the 31 bits accepted there.
void Writer::lengthPrefixedString(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        throw std::invalid_argument("string longer than 2^31 - 1 bytes");
    }
    auto n = static_cast<uint32_t>(text.size());
    while (n >= 0x80) {
        // The cast keeps the low 7 bits and the continuation flag. For 300 it writes AC, then n
        // becomes 2 and is written as the last byte.
        u8(static_cast<uint8_t>(n | 0x80));
        n >>= 7;
    }
    u8(static_cast<uint8_t>(n));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
}

// Writes the raw value without a record byte. The kind of payload and its range are checked before
// the first byte goes out, so a mismatch throws with the buffer unchanged.
void Writer::primitive(const Value& value) {
    const PrimitiveType t = value.type;
    const PayloadKind kind = payloadKind(t);
    auto mismatch = [&]() -> std::invalid_argument {
        return std::invalid_argument("value does not fit primitive type " + std::string(name(t)));
    };
    if (value.kind != Value::Kind::Primitive || !isValuePrimitive(t)) throw mismatch();
    auto inRange = [](auto v, auto lo, auto hi) { return v >= lo && v <= hi; };
    switch (kind) {
    case PayloadKind::Bool: {
        const auto* b = std::get_if<bool>(&value.payload);
        if (!b) throw mismatch();
        boolean(*b);
        return;
    }
    case PayloadKind::Signed: {
        const auto* i = std::get_if<int64_t>(&value.payload);
        if (!i) throw mismatch();
        switch (t) {
        case PrimitiveType::SByte:
            if (!inRange(*i, INT8_MIN, INT8_MAX)) throw mismatch();
            i8(static_cast<int8_t>(*i));
            return;
        case PrimitiveType::Int16:
            if (!inRange(*i, INT16_MIN, INT16_MAX)) throw mismatch();
            i16(static_cast<int16_t>(*i));
            return;
        case PrimitiveType::Int32:
            if (!inRange(*i, INT32_MIN, INT32_MAX)) throw mismatch();
            i32(static_cast<int32_t>(*i));
            return;
        // Int64 and TimeSpan end up here; both use the full 64 bits, so there is no range to
        // check.
        default: i64(*i); return;
        }
    }
    case PayloadKind::Unsigned: {
        const auto* u = std::get_if<uint64_t>(&value.payload);
        if (!u) throw mismatch();
        switch (t) {
        case PrimitiveType::Byte:
            if (*u > UINT8_MAX) throw mismatch();
            u8(static_cast<uint8_t>(*u));
            return;
        case PrimitiveType::UInt16:
            if (*u > UINT16_MAX) throw mismatch();
            u16(static_cast<uint16_t>(*u));
            return;
        case PrimitiveType::UInt32:
            if (*u > UINT32_MAX) throw mismatch();
            u32(static_cast<uint32_t>(*u));
            return;
        // UInt64 and DateTime, again with the full width and no limit to test.
        default: u64(*u); return;
        }
    }
    case PayloadKind::Real: {
        const auto* d = std::get_if<double>(&value.payload);
        if (!d) throw mismatch();
        if (t == PrimitiveType::Double) {
            f64(*d);
        } else {
            // Narrowing a finite double beyond float range is undefined; refuse it.
            if (std::isfinite(*d) && std::fabs(*d) > static_cast<double>(std::numeric_limits<float>::max())) {
                throw mismatch();
            }
            // Infinities and NaN skip the range test above, as float can represent them. Other
            // values round to the precision of float.
            f32(static_cast<float>(*d));
        }
        return;
    }
    case PayloadKind::Text: {
        const auto* s = std::get_if<std::string>(&value.payload);
        if (!s) throw mismatch();
        if (t == PrimitiveType::Char) {
            // No length is written for a Char, so two characters or none would shift everything
            // the reader takes after it.
            if (!isSingleUtf8Char(*s)) throw mismatch();
            bytes_.insert(bytes_.end(), s->begin(), s->end());
        } else {
            lengthPrefixedString(*s);
        }
        return;
    }
    case PayloadKind::None: break;
    }
    throw mismatch();
}

// The version is written as given, but read() accepts only 1.0. This record must come first in the
// stream.
void Writer::header(int32_t rootId, int32_t headerId, int32_t majorVersion, int32_t minorVersion) {
    recordType(RecordType::SerializedStreamHeader);
    i32(rootId);
    i32(headerId);
    i32(majorVersion);
    i32(minorVersion);
}

// read() requires a definition for each library id that a class record names, though it may come
// before or after that record.
void Writer::binaryLibrary(int32_t libraryId, std::string_view libraryName) {
    whole([&] {
        recordType(RecordType::BinaryLibrary);
        i32(libraryId);
        lengthPrefixedString(libraryName);
    });
}

// Follows the layout Parser::classRecord() expects: all type codes first, then the further data in
// the same member order. For an Int32 and a String member that is the codes Primitive and String,
// then the code of Int32.
void Writer::memberTypeInfo(std::span<const Member> members) {
    for (const Member& m : members) u8(static_cast<uint8_t>(m.type.binaryType));
    for (const Member& m : members) {
        switch (m.type.binaryType) {
        case BinaryType::Primitive:
        case BinaryType::PrimitiveArray:
            // This can throw when some bytes of the record are already out, so the call belongs
            // inside whole(), as in classWithMembersAndTypes().
            if (!isValuePrimitive(m.type.primitiveType)) throw std::invalid_argument("member without a primitive type");
            u8(static_cast<uint8_t>(m.type.primitiveType));
            break;
        case BinaryType::SystemClass: lengthPrefixedString(m.type.className); break;
        case BinaryType::Class:
            lengthPrefixedString(m.type.className);
            i32(m.type.libraryId);
            break;
        default: break;
        }
    }
}

// Writes only the description of the class. The caller must then write one value per member in the
// same order: primitive() for members declared primitive, and a record such as memberReference()
// or objectNull() for the others.
void Writer::classWithMembersAndTypes(int32_t objectId, std::string_view className, std::span<const Member> members,
                                      int32_t libraryId) {
    // The count is stored as an int32, so a larger size would turn negative in the cast below.
    if (members.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        throw std::invalid_argument("too many members");
    }
    whole([&] {
        recordType(RecordType::ClassWithMembersAndTypes);
        i32(objectId);
        lengthPrefixedString(className);
        i32(static_cast<int32_t>(members.size()));
        for (const Member& m : members) lengthPrefixedString(m.name);
        memberTypeInfo(members);
        i32(libraryId);
    });
}

// The id must be unique among all objects in the stream, strings included, or read() rejects the
// second use.
void Writer::binaryObjectString(int32_t objectId, std::string_view text) {
    whole([&] {
        recordType(RecordType::BinaryObjectString);
        i32(objectId);
        lengthPrefixedString(text);
    });
}

// For a primitive in a place where a record is expected, such as a member declared as Object. The
// type byte lets the reader know what follows, which a bare primitive() leaves to the class
// description.
void Writer::memberPrimitiveTyped(const Value& value) {
    if (value.kind != Value::Kind::Primitive || !isValuePrimitive(value.type)) {
        throw std::invalid_argument("MemberPrimitiveTyped needs a primitive value");
    }
    whole([&] {
        recordType(RecordType::MemberPrimitiveTyped);
        u8(static_cast<uint8_t>(value.type));
        primitive(value);
    });
}

// The object may be written before or after this record, but it must appear somewhere in the
// stream for read() to succeed.
void Writer::memberReference(int32_t objectId) {
    recordType(RecordType::MemberReference);
    i32(objectId);
}

// Stands for exactly one null member or element; several nulls in a row need one call each.
void Writer::objectNull() { recordType(RecordType::ObjectNull); }

// Ends the stream. The parser stops at this record and only counts the bytes behind it in
// trailingBytes.
void Writer::messageEnd() { recordType(RecordType::MessageEnd); }

}  // namespace zel::nrbf
