// The save file codec: exact layout of what we write, and reading files from other writers.
#include "data/playerData.h"

#include "nrbf_test_bytes.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zel {
namespace {

using testing::Bytes;
using testing::Member;
namespace t = zel::testing;

// The save record's members as the file names them, in declared order.
const std::vector<std::pair<std::string, int32_t playerData::*>> kIntFields = {
    {"rC_U", &playerData::rC_U},   {"yC_U", &playerData::yC_U},   {"gC_U", &playerData::gC_U},
    {"bC_U", &playerData::bC_U},   {"hGy_U", &playerData::hGy_U}, {"hGr_U", &playerData::hGr_U},
    {"goC_U", &playerData::goC_U}, {"wtC_U", &playerData::wtC_U}, {"rCN_U", &playerData::rCN_U},
    {"oC_U", &playerData::oC_U},   {"bCN_U", &playerData::bCN_U}, {"c_car", &playerData::c_car},
    {"t_C", &playerData::t_C},     {"l1", &playerData::l1},       {"l2", &playerData::l2},
    {"l3", &playerData::l3},       {"l4", &playerData::l4},       {"l5", &playerData::l5},
    {"l6", &playerData::l6},       {"sou", &playerData::sou},     {"mus", &playerData::mus},
    {"qs", &playerData::qs}};
// In the file these follow the integers, so tests walk kIntFields first and this list second.
// Together they give 22 * 4 + 5 = 93 bytes of values.
const std::vector<std::pair<std::string, bool playerData::*>> kBoolFields = {
    {"rad", &playerData::rad}, {"res", &playerData::res}, {"rep", &playerData::rep},
    {"pal", &playerData::pal}, {"pacs", &playerData::pacs}};

// The integers all differ, so two swapped fields show up. They include both Int32 limits, negative
// numbers, and values such as 300 and 65536 that need a second or third byte. Neighbouring flags
// alternate for the same reason.
playerData sample() {
    return {.rC_U = 1, .yC_U = -2, .gC_U = 300, .bC_U = INT32_MAX, .hGy_U = INT32_MIN, .hGr_U = 65536,
            .goC_U = -65537, .wtC_U = 8, .rCN_U = 9, .oC_U = 10, .bCN_U = 11, .c_car = 12, .t_C = 13,
            .l1 = 14, .l2 = 15, .l3 = 16, .l4 = 17, .l5 = 18, .l6 = 19, .sou = 20, .mus = 21, .qs = 22,
            .rad = true, .res = false, .rep = true, .pal = false, .pacs = true};
}

// What a caller passes in before reading: distinct from both the defaults and sample().
playerData callerRecord() {
    // The integers become 5000 to 5021, none of which sample() uses. res and pal are false in
    // sample(), so setting them here exposes a reader that skips them.
    playerData d;
    int32_t n = 5000;
    for (const auto& [name, field] : kIntFields) d.*field = n++;
    d.res = d.pal = true;
    return d;
}

std::vector<uint8_t> i32(int32_t v) { return Bytes().i32(v).v; }
std::vector<uint8_t> boolean(bool v) { return {static_cast<uint8_t>(v)}; }

// One member of a hand-built class record: its type and its encoded value.
struct Field {
    Member member;
    std::vector<uint8_t> value;
};

// Keeping each member's type beside its encoded bytes lets a test reverse, insert or replace
// entries without the class record and the values drifting apart.
std::vector<Field> fieldsOf(const playerData& d) {
    std::vector<Field> out;
    for (const auto& [name, field] : kIntFields) out.push_back({{name, t::kPrim, t::kInt32}, i32(d.*field)});
    for (const auto& [name, field] : kBoolFields) out.push_back({{name, t::kPrim, t::kBool}, boolean(d.*field)});
    return out;
}

// The defaults make a valid file, so a test names just the part it varies. The library and class
// names can differ from what the writer uses.
struct FileShape {
    int32_t rootId = 1;
    int32_t libraryId = 2;
    std::string library = "Some.Game, Version=2.0.0.0";
    std::string className = "playerData";
    std::vector<uint8_t> afterRoot = {};  // records between the root object and MessageEnd
};

// Members are collected first because the class record lists every name and type before the first
// value. rootId goes into both the header and the class record, and libraryId into both the
// library record and the class record, so the ids agree whatever the shape says.
std::vector<uint8_t> typedFile(const std::vector<Field>& fields, const FileShape& shape = {}) {
    std::vector<Member> members;
    for (const auto& f : fields) members.push_back(f.member);
    Bytes b;
    b.header(shape.rootId).library(shape.libraryId, shape.library);
    b.classTyped(shape.rootId, shape.className, members, shape.libraryId);
    for (const auto& f : fields) b.raw(f.value);
    return b.raw(shape.afterRoot).end().v;
}

// --- Layout ----------------------------------------------------------------------------------

struct LayoutCase {
    const char* name;
    playerData data;
    std::string library;
};

TEST(PlayerDataLayout, MatchesHandBuiltBytes) {
    const std::vector<LayoutCase> cases = {
        {"defaults", {}, std::string(kSaveLibraryName)},
        {"sample", sample(), std::string(kSaveLibraryName)},
        {"sample, short library", sample(), "L"},
        {"sample, empty library", sample(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t n = c.library.size();
        std::vector<Member> members;
        for (const auto& [name, field] : kIntFields) members.push_back({name, t::kPrim, t::kInt32});
        for (const auto& [name, field] : kBoolFields) members.push_back({name, t::kPrim, t::kBool});
        Bytes values;
        for (const auto& [name, field] : kIntFields) values.i32(c.data.*field);
        for (const auto& [name, field] : kBoolFields) values.u8(c.data.*field ? 1 : 0);
        // The message is cut into header, library, class record, values and end record, so a size
        // mismatch names the part that is off instead of just a differing byte.
        const std::vector<std::vector<uint8_t>> parts = {
            Bytes().raw({0x00, 0x01, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0, 0, 0, 0, 0, 0, 0}).v,
            Bytes().u8(12).i32(2).str(c.library).v,
            Bytes().classTyped(1, "playerData", members, 2).v,
            values.v,
            {0x0B},
        };
        // The header is one type byte and four Int32s, 17 bytes. The library record is a type
        // byte, an id, one length byte and the name, which holds for names under 128 bytes. The
        // class record takes 20 bytes up to its member count, 121 for 27 prefixed names, 54 for
        // type codes and 4 for the library id, 199 in all. Without the name the five parts add up
        // to 316.
        const std::vector<std::size_t> sizes = {17, 6 + n, 199, 93, 1};
        std::vector<uint8_t> expected;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].size(), sizes[i]) << "part " << i + 1;
            expected.insert(expected.end(), parts[i].begin(), parts[i].end());
        }
        const auto bytes = writePlayerData(c.data, c.library);
        EXPECT_EQ(bytes.size(), 316 + n);
        EXPECT_EQ(bytes, expected);
    }
}

TEST(PlayerDataLayout, DefaultLibraryName) {
    const auto bytes = writePlayerData({});
    const std::string_view name = kSaveLibraryName;
    // This has to stop the test on failure, because the lines below index into the bytes. Offset
    // 22 is the name's length: 17 header bytes, the library record's type byte and its four-byte
    // id come before it. The name itself starts at 23.
    ASSERT_EQ(bytes.size(), 316 + name.size());
    EXPECT_EQ(bytes[22], name.size());
    EXPECT_EQ(std::string(bytes.begin() + 23, bytes.begin() + 23 + name.size()), name);
}

// --- Round trip ------------------------------------------------------------------------------

TEST(PlayerDataRoundTrip, RecordsAndLibraryNames) {
    // All integers sit at the lower limit except qs, which takes the upper one, so both ends of
    // the range pass through the writer and the reader.
    playerData extremes;
    for (const auto& [name, field] : kIntFields) extremes.*field = INT32_MIN;
    extremes.qs = INT32_MAX;
    for (const auto& [name, field] : kBoolFields) extremes.*field = true;

    struct Case {
        const char* name;
        playerData data;
        std::size_t libraryLength;
        std::vector<uint8_t> lengthPrefix;
    };
    // The lengths sit on both sides of the step from one prefix byte to two, and 20000 needs
    // three. There the low seven bits are 32, giving A0 with the continuation bit, the next seven
    // are 28, giving 9C, and 1 is left.
    const std::vector<Case> cases = {
        {"defaults", {}, 63, {63}},
        {"sample, 127-byte name", sample(), 127, {0x7F}},
        {"sample, 128-byte name", sample(), 128, {0x80, 0x01}},
        {"extremes, 200-byte name", extremes, 200, {0xC8, 0x01}},
        {"sample, 20000-byte name", sample(), 20000, {0xA0, 0x9C, 0x01}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string library(c.libraryLength, 'x');
        for (std::size_t i = 0; i < library.size(); ++i) library[i] = static_cast<char>('a' + i % 26);
        const auto bytes = writePlayerData(c.data, library);
        // 316 already counts one length byte, so just the additional ones are added: a 128-byte
        // name gives 316 + 128 + 2 - 1 = 445.
        ASSERT_EQ(bytes.size(), 316 + c.libraryLength + c.lengthPrefix.size() - 1);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 22, bytes.begin() + 22 + c.lengthPrefix.size()),
                  c.lengthPrefix);
        // Reading into a record that already holds other values means a member the reader leaves
        // out shows up as a difference, which a default record could hide.
        playerData back = callerRecord();
        std::string error;
        ASSERT_TRUE(readPlayerData(bytes, back, error)) << error;
        EXPECT_EQ(back, c.data);
    }
}

// --- Reading files from other writers --------------------------------------------------------

struct ReadCase {
    const char* name;
    std::vector<uint8_t> file;
    playerData expected;
};

// The order matters to RejectsEveryTruncation, which takes the second case by index. A new case
// belongs after it, or that index has to change too.
std::vector<ReadCase> readCases() {
    std::vector<ReadCase> cases;

    {  // every member, in reverse order, other ids and library name
        // Reversing puts the Booleans ahead of the integers, so a reader that goes by position
        // instead of by name gets both the values and the types wrong.
        auto fields = fieldsOf(sample());
        std::reverse(fields.begin(), fields.end());
        cases.push_back({"reordered, other ids and library",
                         typedFile(fields, {.rootId = 7, .libraryId = 42, .library = "Other, Version=9.9"}),
                         sample()});
    }
    {  // members of types the game does not use, between known ones
        auto fields = fieldsOf(sample());
        // The reader has to step over each of these by its exact size, and the sizes come from
        // different rules. Fixed-width numbers depend on the primitive code, the decimal is stored
        // as a string, and the char is UTF-8, two bytes here. The arrays are records of their own:
        // laps has its values inline, while tags has one record per element, a string and a null.
        std::vector<Field> extras = {
            {{"nick", t::kStr}, Bytes().string(20, "Ace").v},
            {{"speed", t::kPrim, t::kDouble}, Bytes().f64(3.5).v},
            {{"when", t::kPrim, t::kDateTime}, Bytes().i64(0x48D0'0000'0000'0001).v},
            {{"span", t::kPrim, t::kTimeSpan}, Bytes().i64(-1).v},
            {{"cash", t::kPrim, t::kDecimal}, Bytes().str("12.50").v},
            {{"grade", t::kPrim, t::kChar}, {0xC3, 0xA9}},
            {{"s16", t::kPrim, t::kInt16}, {0x01, 0x80}},
            {{"u16", t::kPrim, t::kUInt16}, {0x01, 0x80}},
            {{"u32", t::kPrim, t::kUInt32}, i32(-1)},
            {{"s64", t::kPrim, t::kInt64}, Bytes().i64(-5).v},
            {{"u64", t::kPrim, t::kUInt64}, Bytes().i64(-5).v},
            {{"s8", t::kPrim, t::kSByte}, {0xFF}},
            {{"u8", t::kPrim, t::kByte}, {0xFF}},
            {{"f32", t::kPrim, t::kSingle}, {0x00, 0x00, 0xC0, 0x3F}},
            {{"text", t::kPrim, t::kString}, Bytes().str("prim string").v},
            {{"nothing", t::kObj}, Bytes().null().v},
            {{"later", t::kObj}, Bytes().ref(21).v},
            {{"laps", t::kPrimArr, t::kInt32}, Bytes().u8(15).i32(22).i32(3).u8(t::kInt32).i32(1).i32(2).i32(3).v},
            {{"tags", t::kStrArr}, Bytes().u8(17).i32(23).i32(2).string(24, "a").null().v},
        };
        // Five known members come before the extras and hGr_U is the first one after them. An
        // extra skipped by the wrong number of bytes would shift hGr_U and everything behind it.
        fields.insert(fields.begin() + 5, extras.begin(), extras.end());
        // The member "later" refers to object 21, which is defined only after the root object. A
        // reader therefore can't call a reference dangling until it has seen the rest of the
        // message.
        cases.push_back({"extra members of other types",
                         typedFile(fields, {.afterRoot = Bytes().string(21, "written later").v}), sample()});
    }
    {  // members absent from the file keep the caller's values
        // callerRecord() has pal set to true, so the false expected here can come only from the
        // file, while the other members must stay as the caller left them.
        playerData expected = callerRecord();
        expected.l3 = -77;
        expected.pal = false;
        cases.push_back({"missing members",
                         typedFile({{{"l3", t::kPrim, t::kInt32}, i32(-77)}, {{"pal", t::kPrim, t::kBool}, {0}}}),
                         expected});
        // A class record with a member count of zero is still a valid file and succeeds without
        // changing anything.
        cases.push_back({"no members at all", typedFile({}), callerRecord()});
    }
    {  // untyped class record: every value is a record of its own
        // This kind of class record gives names but no types, so each value has to say what it is.
        // An integer takes 08 08 and four bytes, a Boolean 08 01 and one byte.
        std::vector<std::string> names;
        Bytes values;
        for (const auto& [name, field] : kIntFields) {
            names.push_back(name);
            values.primTyped(t::kInt32).i32(sample().*field);
        }
        // An unused string sits between the integers and the Booleans, so skipping unknown members
        // is covered for untyped records as well.
        names.push_back("nick");
        values.string(30, "Ace");
        for (const auto& [name, field] : kBoolFields) {
            names.push_back(name);
            values.primTyped(t::kBool).u8(sample().*field);
        }
        cases.push_back({"untyped class record",
                         Bytes().header(3).library(4, "L").classUntyped(3, "playerData", names, 4).raw(values.v).end().v,
                         sample()});
    }
    {  // integer members written with other integer types, values in Int32 range
        // Signed types must be sign-extended and unsigned ones must not: D4 FE as Int16 is -300
        // and FB as SByte is -5, but the byte 200 stays 200 and FF FF as UInt16 is 65535. Both
        // Int32 limits are accepted when they arrive in a wider or unsigned type.
        playerData expected = callerRecord();
        expected.rC_U = -300;
        expected.yC_U = 200;
        expected.gC_U = INT32_MIN;
        expected.bC_U = INT32_MAX;
        expected.hGy_U = -5;
        expected.hGr_U = 65535;
        expected.goC_U = 7;
        cases.push_back({"other integer types",
                         typedFile({
                             {{"rC_U", t::kPrim, t::kInt16}, {0xD4, 0xFE}},
                             {{"yC_U", t::kPrim, t::kByte}, {200}},
                             {{"gC_U", t::kPrim, t::kInt64}, Bytes().i64(INT32_MIN).v},
                             {{"bC_U", t::kPrim, t::kUInt32}, i32(INT32_MAX)},
                             {{"hGy_U", t::kPrim, t::kSByte}, {0xFB}},
                             {{"hGr_U", t::kPrim, t::kUInt16}, {0xFF, 0xFF}},
                             {{"goC_U", t::kPrim, t::kUInt64}, Bytes().i64(7).v},
                         }),
                         expected});
    }
    return cases;
}

TEST(PlayerDataRead, AssignsMembersByName) {
    for (const auto& c : readCases()) {
        SCOPED_TRACE(c.name);
        playerData data = callerRecord();
        std::string error;
        ASSERT_TRUE(readPlayerData(c.file, data, error)) << error;
        EXPECT_EQ(data, c.expected);
    }
}

// --- Errors ----------------------------------------------------------------------------------

void expectRejected(const std::vector<uint8_t>& file, std::string_view why) {
    // A rejected file must leave the caller's record as it was, even when the bad member comes
    // after good ones. The message must start with an offset and stay on one line; rfind with
    // position 0 tests for a prefix.
    playerData data = callerRecord();
    std::string error;
    EXPECT_FALSE(readPlayerData(file, data, error));
    EXPECT_EQ(data, callerRecord()) << "data changed on failure";
    EXPECT_EQ(error.rfind("offset ", 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_NE(error.find(why), std::string::npos) << "error: " << error;
}

TEST(PlayerDataRead, RejectsBadFiles) {
    const auto good = writePlayerData(sample());
    // Each call patches its own copy of a valid file. In that layout byte 0 is the header's type
    // code, byte 1 the low byte of the root id, byte 9 that of the major version and byte 18 that
    // of the library id.
    auto withByte = [&](std::size_t at, uint8_t b) {
        auto f = good;
        f[at] = b;
        return f;
    };
    // Replaces members by name and keeps their place in the file. A name that matches nothing
    // would leave the file valid, so the names given here must be ones from the save record.
    auto withFields = [](std::vector<Field> replace) {
        auto fields = fieldsOf(sample());
        for (auto& r : replace) {
            for (auto& f : fields) {
                if (f.member.name == r.member.name) f = r;
            }
        }
        return typedFile(fields);
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        std::string_view why;
    };
    // Several cases hang on exact numbers. The absurd count must be refused as a count, not by
    // running out of bytes, since the message has to quote it. FF FF FF FF 0F decodes to
    // 4294967295, too big for 31 bits, while FF FF 03 is 65535, an acceptable length that runs
    // past the end of the file. The UInt32 written as -1 is 4294967295, beyond Int32.
    const std::vector<Case> cases = {
        {"empty", {}, "empty"},
        {"not a header", withByte(0, 12), "serialization header"},
        {"other version", withByte(9, 2), "version 2.0"},
        {"wrong class name", typedFile(fieldsOf(sample()), {.className = "carData"}), "another record than playerData"},
        {"root id names no object", withByte(1, 9), "root object id 9"},
        {"absurd member count",
         Bytes().header().library(2, "L").u8(5).i32(1).str("playerData").i32(0x7FFFFFFF).raw({1, 'a', 0, 8}).v,
         "member count 2147483647"},
        {"negative member count", Bytes().header().library(2, "L").u8(5).i32(1).str("playerData").i32(-1).v,
         "negative member count"},
        {"int outside Int32", withFields({{{"l1", t::kPrim, t::kInt64}, Bytes().i64(1LL << 40).v}}), "outside the Int32"},
        {"uint outside Int32", withFields({{{"l1", t::kPrim, t::kUInt32}, i32(-1)}}), "outside the Int32"},
        {"string for an int", withFields({{{"l2", t::kStr}, Bytes().string(9, "7").v}}), "expected an integer"},
        {"double for an int", withFields({{{"l2", t::kPrim, t::kDouble}, Bytes().f64(7).v}}), "expected an integer"},
        {"null for an int", withFields({{{"l2", t::kObj}, Bytes().null().v}}), "is null"},
        {"int for a bool", withFields({{{"rad", t::kPrim, t::kInt32}, i32(1)}}), "expected a Boolean"},
        {"member twice", [] {
             // The copy of rC_U carries the same value as the first one, so the repeat is refused
             // even where the two agree.
             auto fields = fieldsOf(sample());
             fields.push_back(fields.front());
             return typedFile(fields);
         }(), "appears twice"},
        {"undefined library", withByte(18, 3), "library id 2 is never defined"},  // defines 3, uses 2
        {"dangling reference", withFields({{{"l2", t::kObj}, Bytes().ref(99).v}}), "object id 99"},
        {"overlong string length", Bytes().header().u8(12).i32(2).raw({0xFF, 0xFF, 0xFF, 0xFF, 0x0F}).v,
         "does not fit 31 bits"},
        {"string longer than file", Bytes().header().u8(12).i32(2).raw({0xFF, 0xFF, 0x03}).v, "truncated"},
        {"method call record", Bytes().header().u8(21).v, "MethodCall"},
        {"unknown record", Bytes().header().u8(99).v, "unknown record type 99"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectRejected(c.file, c.why);
    }
}

// The message ends at its end record: what follows is reported, not read, and the record counts.
TEST(PlayerDataRead, TakesTheRecordBeforeStrayBytes) {
    const auto good = writePlayerData(sample());
    struct Case {
        const char* name;
        std::vector<uint8_t> tail;
        std::string warning;
    };
    // The tails include a further end record and a complete second save. Both are counted as plain
    // bytes, and the singular and plural wording is checked too.
    const std::vector<Case> cases = {
        {"none", {}, ""},
        {"one byte", {0}, "1 stray byte after"},
        {"three bytes", {0x0B, 0xFF, 0x00}, "3 stray bytes after"},
        {"a second message", good, std::to_string(good.size()) + " stray bytes after"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = good;
        file.insert(file.end(), c.tail.begin(), c.tail.end());
        playerData data = callerRecord();
        // The warning starts out non-empty so that the first case proves a clean read clears it
        // instead of leaving old text behind.
        std::string error, warning = "stale";
        ASSERT_TRUE(readPlayerData(file, data, error, &warning)) << error;
        EXPECT_EQ(data, sample());
        if (c.warning.empty()) EXPECT_EQ(warning, "");
        else EXPECT_EQ(warning.rfind(c.warning, 0), 0u) << warning;
    }
}

TEST(PlayerDataRead, RejectsEveryTruncation) {
    // The second file adds strings, arrays and an object defined after the root, so cuts also fall
    // inside those records.
    const std::vector<std::vector<uint8_t>> files = {writePlayerData(sample()), readCases()[1].file};
    for (const auto& file : files) {
        // n stops one short of the full size because the whole file is valid. At the last n just
        // the one-byte end record is missing, and that alone must be an error.
        for (std::size_t n = 0; n < file.size(); ++n) {
            SCOPED_TRACE(n);
            expectRejected(std::vector<uint8_t>(file.begin(), file.begin() + n), "");
        }
    }
}

// The fuzzer's seed is a file this writer wrote; rewriting what it holds must give it back.
TEST(PlayerDataSeed, FuzzSeedIsCurrentWriterOutput) {
    std::ifstream in(ZEL_SOURCE_ASSETS "/../fuzz/corpus/save_reader/valid_save.bin", std::ios::binary);
    ASSERT_TRUE(in) << "seed file missing";
    const std::vector<uint8_t> seed((std::istreambuf_iterator<char>(in)), {});
    playerData data;
    std::string error;
    ASSERT_TRUE(readPlayerData(seed, data, error)) << error;
    // With a default record here, a reader that assigned nothing could still pass the comparison
    // below.
    EXPECT_NE(data, playerData{});
    // The rewrite uses the default library name, so the seed must hold that name as well as the
    // current layout. Changing either one means the seed file has to be written again.
    EXPECT_EQ(writePlayerData(data), seed);
}

}  // namespace
}  // namespace zel
