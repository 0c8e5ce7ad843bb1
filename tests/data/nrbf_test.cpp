// The generic stream reader and writer: primitive encodings, object graphs, malformed input.
#include "data/nrbf.h"

#include "nrbf_test_bytes.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace zel::nrbf {
namespace {

using zel::testing::Bytes;
using zel::testing::Member;
namespace t = zel::testing;

// A stream whose root class "C" has one member of `type`, followed by the raw `value` bytes.
std::vector<uint8_t> oneMember(const Member& type, const std::vector<uint8_t>& value) {
    // The library record comes before the class that names it by id 2. Member values follow the
    // class record directly, without a type code of their own, so `value` must be exactly as long
    // as `type` demands.
    return Bytes().header().library(2, "L").classTyped(1, "C", {type}, 2).raw(value).end().v;
}

// A failed read is recorded but does not stop the caller, who gets whatever the document holds.
// Callers therefore check root() or the object id before using it.
Document parseOk(const std::vector<uint8_t>& bytes, const Limits& limits = {}) {
    Document doc;
    std::string error;
    EXPECT_TRUE(read(bytes, doc, error, limits)) << error;
    return doc;
}

TEST(NrbfPrimitive, EncodingsMatchTableBothWays) {
    struct Case {
        Value value;
        std::vector<uint8_t> bytes;
    };
    // Numbers are little-endian, so Int16 -2 is FE FF and the 600000000 of TimeSpan, 0x23C34600,
    // begins 00 46 C3 23. Char is bare UTF-8 of one to three bytes here, without a length. Decimal
    // and String are text behind a length byte: "-12.50" has six characters, hence 0x06.
    const std::vector<Case> cases = {
        {Value::boolean(true), {0x01}},
        {Value::boolean(false), {0x00}},
        {Value::unsignedInt(PrimitiveType::Byte, 0xAB), {0xAB}},
        {Value::signedInt(PrimitiveType::SByte, -2), {0xFE}},
        {Value::text(PrimitiveType::Char, "A"), {0x41}},
        {Value::text(PrimitiveType::Char, "\xC3\xA9"), {0xC3, 0xA9}},
        {Value::text(PrimitiveType::Char, "\xE2\x82\xAC"), {0xE2, 0x82, 0xAC}},
        {Value::text(PrimitiveType::Decimal, "-12.50"), {0x06, '-', '1', '2', '.', '5', '0'}},
        {Value::real(PrimitiveType::Double, -2.25), {0, 0, 0, 0, 0, 0, 0x02, 0xC0}},
        {Value::real(PrimitiveType::Single, 1.5), {0x00, 0x00, 0xC0, 0x3F}},
        {Value::signedInt(PrimitiveType::Int16, -2), {0xFE, 0xFF}},
        {Value::int32(0x12345678), {0x78, 0x56, 0x34, 0x12}},
        {Value::signedInt(PrimitiveType::Int64, -1), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {Value::signedInt(PrimitiveType::TimeSpan, 600000000), {0x00, 0x46, 0xC3, 0x23, 0, 0, 0, 0}},
        {Value::unsignedInt(PrimitiveType::DateTime, 0x48D0000000000001ull), {1, 0, 0, 0, 0, 0, 0xD0, 0x48}},
        {Value::unsignedInt(PrimitiveType::UInt16, 0xFFFE), {0xFE, 0xFF}},
        {Value::unsignedInt(PrimitiveType::UInt32, 0xFFFFFFFE), {0xFE, 0xFF, 0xFF, 0xFF}},
        {Value::unsignedInt(PrimitiveType::UInt64, ~0ull), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {Value::text(PrimitiveType::String, "hi"), {0x02, 'h', 'i'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(name(c.value.type)));
        // First the writer alone: primitive() puts out the bare value, with no record byte or type
        // code.
        Writer w;
        w.primitive(c.value);
        EXPECT_EQ(w.bytes(), c.bytes);

        // Then the reader: the same bytes as a member whose type code stands in the class record.
        const auto code = static_cast<uint8_t>(c.value.type);
        const Document typed = parseOk(oneMember({"m", t::kPrim, code}, c.bytes));
        ASSERT_NE(typed.root(), nullptr);
        EXPECT_EQ(*typed.root()->member("m"), c.value);

        // The same value as a MemberPrimitiveTyped record in an untyped class.
        const auto untyped = Bytes().header().library(2, "L").classUntyped(1, "C", {"m"}, 2).primTyped(code)
                                 .raw(c.bytes).end().v;
        const Document doc = parseOk(untyped);
        ASSERT_NE(doc.root(), nullptr);
        EXPECT_EQ(*doc.root()->member("m"), c.value);
    }
}

TEST(NrbfWriter, RefusesValuesTheirTypeCannotHold) {
    // The numbers lie just or far outside their type: Int16 ends at 32767, SByte at -128, Byte at
    // 255, and 1e300 is too large for a Single. A Char must be exactly one character, so both "ab"
    // and the empty text are refused. Null and a reference are not primitives at all.
    const std::vector<Value> cases = {
        Value::signedInt(PrimitiveType::Int16, 40000),
        Value::signedInt(PrimitiveType::SByte, -129),
        Value::unsignedInt(PrimitiveType::Byte, 256),
        Value::unsignedInt(PrimitiveType::UInt32, 1ull << 32),
        Value::signedInt(PrimitiveType::Int32, 1ll << 31),
        Value::real(PrimitiveType::Single, 1e300),
        Value::text(PrimitiveType::Char, "ab"),
        Value::text(PrimitiveType::Char, ""),
        Value::signedInt(PrimitiveType::Boolean, 1),  // payload of the wrong kind
        Value::null(),
        Value::ref(3),
    };
    for (const auto& v : cases) {
        SCOPED_TRACE(std::string(name(v.type)));
        Writer w;
        // These four bytes are there so that the size check can show a refused record adds
        // nothing, not even its record byte. The writer has to check the value before it writes.
        w.i32(7);
        EXPECT_THROW(w.memberPrimitiveTyped(v), std::invalid_argument);
        EXPECT_EQ(w.bytes().size(), 4u) << "a refused record left bytes behind";
    }
}

TEST(NrbfLengthPrefix, SevenBitGroupsLeastSignificantFirst) {
    struct Case {
        std::size_t length;
        std::vector<uint8_t> prefix;
    };
    // Each byte carries seven bits, and its top bit says that another follows. 200 is 72 + 1 *
    // 128, so the first byte is 0x48 with 0x80 set, or 0xC8, and the second is 1. The cases sit on
    // both sides of each length step: 127 and 128, 16383 and 16384.
    const std::vector<Case> cases = {
        {0, {0x00}}, {127, {0x7F}}, {128, {0x80, 0x01}}, {200, {0xC8, 0x01}},
        {16383, {0xFF, 0x7F}}, {16384, {0x80, 0x80, 0x01}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string text(c.length, 'q');
        Writer w;
        w.lengthPrefixedString(text);
        // Must hold before the next line, which would otherwise step past the end of the written
        // bytes.
        ASSERT_EQ(w.bytes().size(), c.prefix.size() + c.length);
        EXPECT_EQ(std::vector<uint8_t>(w.bytes().begin(), w.bytes().begin() + c.prefix.size()), c.prefix);

        // Record 6 is a string object with id 5, and the header names the same id as root.
        const Document doc = parseOk(Bytes().header(5).u8(6).i32(5).raw(w.bytes()).end().v);
        ASSERT_TRUE(doc.objects.contains(5));
        EXPECT_EQ(std::get<StringObject>(doc.objects.at(5)).value, text);
    }
    // Groups beyond the shortest form are still read.
    const Document doc = parseOk(Bytes().header(5).u8(6).i32(5).raw({0x82, 0x80, 0x00, 'a', 'b'}).end().v);
    // 0x82 gives 2 and asks for more, 0x80 adds 0 and asks for more, and 0x00 ends the prefix:
    // length 2.
    EXPECT_EQ(std::get<StringObject>(doc.objects.at(5)).value, "ab");
}

TEST(NrbfRead, ObjectGraphWithEveryRecordKind) {
    Bytes b;
    b.header(1).library(2, "L");
    // The values below must come in the order of this member list, because the records do not
    // repeat the member names.
    b.classTyped(1, "Garage",
                 {{"car", t::kClass, 0, "Car", 2},
                  {"car2", t::kClass, 0, "Car", 2},
                  {"spare", t::kObj},
                  {"name", t::kStr},
                  {"grid", t::kObj},
                  {"slots", t::kObjArr},
                  {"offs", t::kObj},
                  {"sys", t::kSysClass, 0, "System.Version"},
                  {"other", t::kClass, 0, "Other", 3},
                  {"none", t::kObj}},
                 2);
    b.classTyped(2, "Car", {{"speed", t::kPrim, t::kInt32}}, 2).i32(5);  // car, inline
    // Object 3 takes its class layout from object 2, so only its id, that metadata id and the
    // values are written.
    b.classWithId(3, 2).i32(6);                                           // car2 reuses Car
    // A reference may come before its object: 10 and 11 are written only after the root is
    // complete.
    b.ref(10);                                                            // spare, written later
    b.ref(11);                                                            // name, written later
    b.u8(7).i32(4).u8(2).i32(2).i32(2).i32(3).u8(t::kPrim).u8(t::kInt32);  // grid: 2x3 Int32
    for (int i = 0; i < 6; ++i) b.i32(i * 10);
    // Fills exactly 300 places: the reference at 0, a run of 200 nulls at 1 to 200, the Int32 at
    // 201, and 98 nulls at 202 to 299. Record 13 holds its null count in one byte, record 14 in
    // four.
    b.u8(16).i32(5).i32(300).ref(10).u8(13).u8(200).primTyped(t::kInt32).i32(9).u8(14).i32(98);  // slots
    // Array type 3 has one dimension with a lower bound: length 2, starting at 5. Its string is
    // written inline and still gets an id, 7.
    b.u8(7).i32(6).u8(3).i32(1).i32(2).i32(5).u8(t::kStr).string(7, "x").null();                 // offs
    // Record 2 is a system class, which names no library.
    b.u8(2).i32(8).str("System.Version").i32(1).str("_Major").primTyped(t::kInt32).i32(4);       // sys
    // A library record may stand between two member values and does not use up a member, so
    // "other" still gets the class after it.
    b.library(3, "Other").classUntyped(9, "Other", {"v"}, 3).primTyped(t::kBool).u8(1);           // other
    b.null();                                                                                     // none
    b.classWithId(10, 2).i32(7).string(11, "Zed").end();

    const Document doc = parseOk(b.v);
    const ClassObject* root = doc.root();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->className(), "Garage");
    // The ids 1 to 11, counting the inline strings 7 and 11. Libraries have their own ids and are
    // not among them.
    EXPECT_EQ(doc.objects.size(), 11u);
    EXPECT_EQ(doc.libraries, (std::map<int32_t, std::string>{{2, "L"}, {3, "Other"}}));

    // Follows a member's reference to its class object. The throw ends the test when there is
    // none, since a failed EXPECT alone would go on to use a null pointer.
    auto classAt = [&](const char* member) -> const ClassObject& {
        const Value* v = root->member(member);
        EXPECT_TRUE(v && v->isReference()) << member;
        const ClassObject* c = doc.findClass(v ? v->reference : -1);
        if (!c) throw std::runtime_error(std::string("no class object for ") + member);
        return *c;
    };
    EXPECT_EQ(*classAt("car").member("speed"), Value::int32(5));
    EXPECT_EQ(*classAt("car2").member("speed"), Value::int32(6));
    EXPECT_EQ(classAt("car2").metadata, classAt("car").metadata);
    EXPECT_EQ(*classAt("spare").member("speed"), Value::int32(7));
    EXPECT_EQ(classAt("sys").className(), "System.Version");
    EXPECT_TRUE(classAt("sys").metadata->systemClass);
    EXPECT_EQ(*classAt("other").member("v"), Value::boolean(true));
    EXPECT_EQ(std::get<StringObject>(doc.objects.at(root->member("name")->reference)).value, "Zed");
    EXPECT_TRUE(root->member("none")->isNull());

    const auto& grid = std::get<ArrayObject>(doc.objects.at(4));
    EXPECT_EQ(grid.arrayType, BinaryArrayType::Rectangular);
    EXPECT_EQ(grid.lengths, (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(grid.length, 6);
    // Elements are indexed flat, row by row: 4 is row 1, column 1 of the 2x3 grid (1 * 3 + 1), and
    // was written as 40.
    EXPECT_EQ(grid.at(4), Value::int32(40));

    const auto& slots = std::get<ArrayObject>(doc.objects.at(5));
    EXPECT_EQ(slots.length, 300);
    EXPECT_EQ(slots.elements.size(), 2u);  // nulls are not stored
    EXPECT_EQ(slots.at(0), Value::ref(10));
    EXPECT_EQ(slots.at(201), Value::int32(9));
    EXPECT_TRUE(slots.at(1).isNull());
    EXPECT_TRUE(slots.at(299).isNull());
    // One past the end reads as null too, so at() alone cannot tell a null element from a bad
    // index; length can.
    EXPECT_TRUE(slots.at(300).isNull());

    const auto& offs = std::get<ArrayObject>(doc.objects.at(6));
    EXPECT_EQ(offs.lowerBounds, (std::vector<int32_t>{5}));
    EXPECT_EQ(offs.elementType, MemberType::string());
    // at() counts from 0 whatever the lower bound, so the element at bound 5 is at(0). The inline
    // string is held as a reference to object 7.
    EXPECT_EQ(offs.at(0), Value::ref(7));
}

TEST(NrbfRead, NestingLimit) {
    // Inline objects nested `levels` deep: each "N" holds the next one.
    auto nested = [](int levels) {
        Bytes b;
        b.header(1).library(2, "L").classUntyped(1, "N", {"c"}, 2);
        // Each record becomes the value of the member "c" of the one before it, and the null below
        // closes the innermost. The root counts as level 1.
        for (int i = 2; i <= levels; ++i) b.classWithId(i, 1);
        return b.null().end().v;
    };
    Document doc;
    std::string error;
    // A depth equal to the limit is accepted, and one more is refused.
    EXPECT_TRUE(read(nested(4), doc, error, {.maxDepth = 4})) << error;
    EXPECT_FALSE(read(nested(5), doc, error, {.maxDepth = 4}));
    EXPECT_NE(error.find("nested deeper than 4"), std::string::npos) << error;
    // No limits are passed, so the default of 64 applies, and the very deep stream must end in an
    // ordinary error.
    EXPECT_FALSE(read(nested(100000), doc, error));
    EXPECT_NE(error.find("nested deeper than 64"), std::string::npos) << error;
}

TEST(NrbfRead, RejectsMalformedStreams) {
    const auto start = Bytes().header().library(2, "L").v;
    // Puts a valid header, library 2 and MessageEnd around a body, so that the body is the only
    // thing wrong. The cases about the end record build their streams without it.
    auto stream = [&](const Bytes& body) { return Bytes().raw(start).raw(body.v).end().v; };
    auto objMembers = [](int n) {
        std::vector<Member> m;
        for (int i = 0; i < n; ++i) m.push_back({"m" + std::to_string(i), t::kObj});
        return m;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // Part of the expected message: a stream turned down for some other reason fails its case.
        std::string_view why;
    };
    // Sizes in the stream must be checked before they are believed. 65536 * 65536 is 2^32, which
    // would wrap to 0 in 32 bits, and 0x7FFFFFFF Int64 values would need about 17 GB that the
    // stream does not hold. In "Char cut short", 0xE2 announces three bytes, but 0x41 cannot
    // continue it. "reference to nothing" points to id 2, which exists only as a library and so
    // does not count as an object.
    const std::vector<Case> cases = {
        {"header only", Bytes().header().v, "without MessageEnd"},
        {"object id twice", stream(Bytes().string(5, "a").string(5, "b")), "object id 5 used twice"},
        {"inline object reuses an id",
         stream(Bytes().classTyped(1, "C", objMembers(1), 2).string(1, "x")), "object id 1 used twice"},
        {"ClassWithId before its metadata", stream(Bytes().classWithId(1, 7)), "metadata id 7"},
        {"library twice, other name", stream(Bytes().library(2, "M")), "defined twice"},
        {"null run over a primitive",
         stream(Bytes().classTyped(1, "C", {{"a", t::kObj}, {"b", t::kPrim, t::kInt32}}, 2).u8(13).u8(2).i32(0)),
         "covers primitive member 'b'"},
        {"null run past the last member", stream(Bytes().classTyped(1, "C", objMembers(2), 2).u8(13).u8(3)),
         "past the last member"},
        {"null run past the array end", stream(Bytes().u8(16).i32(1).i32(2).u8(14).i32(3)), "past the end of the array"},
        {"zero null count", stream(Bytes().u8(16).i32(1).i32(2).u8(13).u8(0)), "null count 0"},
        {"huge primitive array", stream(Bytes().u8(15).i32(1).i32(0x7FFFFFFF).u8(t::kInt64)), "truncated array"},
        {"huge rectangular array",
         stream(Bytes().u8(7).i32(1).u8(2).i32(2).i32(65536).i32(65536).u8(t::kObj)), "more than 2^31 - 1"},
        {"negative array length", stream(Bytes().u8(17).i32(1).i32(-1)), "negative array length"},
        {"array rank 0", stream(Bytes().u8(7).i32(1).u8(0).i32(0).u8(t::kObj)), "array rank 0"},
        {"array type 6", stream(Bytes().u8(7).i32(1).u8(6).i32(1).i32(1).u8(t::kObj)), "invalid array type 6"},
        {"primitive type 4", stream(Bytes().classUntyped(1, "C", {"a"}, 2).primTyped(4)), "invalid primitive type 4"},
        {"primitive type Null", stream(Bytes().u8(15).i32(1).i32(1).u8(17)), "invalid primitive type 17"},
        {"binary type 8", stream(Bytes().classTyped(1, "C", {{"a", 8}}, 2)), "invalid binary type 8"},
        {"Char not UTF-8", stream(Bytes().u8(15).i32(1).i32(1).u8(t::kChar).u8(0xFF)), "invalid UTF-8"},
        {"Char cut short", stream(Bytes().u8(15).i32(1).i32(1).u8(t::kChar).u8(0xE2).u8(0x41).u8(0x41)), "not valid UTF-8"},
        {"MessageEnd as a member", Bytes().raw(start).classTyped(1, "C", objMembers(1), 2).end().v,
         "MessageEnd record where a member value"},
        {"header as an array element", stream(Bytes().u8(16).i32(1).i32(1).header()), "SerializationHeader record"},
        {"primitive at top level", stream(Bytes().primTyped(t::kInt32).i32(1)), "MemberPrimitiveTyped record"},
        {"reference to nothing", stream(Bytes().classTyped(1, "C", objMembers(1), 2).ref(2)), "object id 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh document and message for each case, so that no text from an earlier failure can
        // match.
        Document doc;
        std::string error;
        EXPECT_FALSE(read(c.bytes, doc, error));
        EXPECT_NE(error.find(c.why), std::string::npos) << "error: " << error;
    }
}

TEST(NrbfPrintable, EscapesAndCuts) {
    EXPECT_EQ(printable("car_1"), "car_1");
    // The backslash is escaped too, so a literal "\x0a" in a name cannot be mistaken for an
    // escaped line break.
    EXPECT_EQ(printable("a\nb\\"), "a\\x0ab\\x5c");
    // The limit counts the characters kept, here 8, and the three dots come on top of it.
    EXPECT_EQ(printable(std::string(100, 'z'), 8), "zzzzzzzz...");
}

}  // namespace
}  // namespace zel::nrbf
