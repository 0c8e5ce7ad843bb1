/*
 * Converts the save record to and from its binary stream, driven by two tables that pair each
 * stored member name with a field of playerData. Writing walks the tables in order, once for the
 * member descriptions and once for the values. Reading parses the whole stream first, then looks
 * up each stored member by name and checks its type and range. Results gather in a copy that
 * replaces the caller's record only at the end. A new saved field therefore needs a table row as
 * well as the struct member.
 */
#include "data/playerData.h"

#include "data/nrbf.h"

#include <array>
#include <limits>

namespace zel {
namespace {

constexpr std::string_view kClassName = "playerData";
// These ids are only what the writer hands out; the reader follows the root id in the stream's
// header, so a file numbered otherwise still loads.
constexpr int32_t kObjectId = 1;
constexpr int32_t kLibraryId = 2;

struct IntMember {
    std::string_view name;
    int32_t playerData::*field;
};
struct BoolMember {
    std::string_view name;
    bool playerData::*field;
};

// Declared order: the writer emits members in this order, integers first.
constexpr std::array<IntMember, 22> kIntMembers{{
    {"rC_U", &playerData::rC_U},   {"yC_U", &playerData::yC_U},   {"gC_U", &playerData::gC_U},
    {"bC_U", &playerData::bC_U},   {"hGy_U", &playerData::hGy_U}, {"hGr_U", &playerData::hGr_U},
    {"goC_U", &playerData::goC_U}, {"wtC_U", &playerData::wtC_U}, {"rCN_U", &playerData::rCN_U},
    {"oC_U", &playerData::oC_U},   {"bCN_U", &playerData::bCN_U}, {"c_car", &playerData::c_car},
    {"t_C", &playerData::t_C},     {"l1", &playerData::l1},       {"l2", &playerData::l2},
    {"l3", &playerData::l3},       {"l4", &playerData::l4},       {"l5", &playerData::l5},
    {"l6", &playerData::l6},       {"sou", &playerData::sou},     {"mus", &playerData::mus},
    {"qs", &playerData::qs},
}};
constexpr std::array<BoolMember, 5> kBoolMembers{{
    {"rad", &playerData::rad},
    {"res", &playerData::res},
    {"rep", &playerData::rep},
    {"pal", &playerData::pal},
    {"pacs", &playerData::pacs},
}};
// 22 integers and 5 Booleans make 27, so valid indexes run from 0 to 26 and the count itself can
// stand for "no such member" in readPlayerData.
constexpr std::size_t kMemberCount = kIntMembers.size() + kBoolMembers.size();

// Words for an error message about a value of the wrong type. A reference is followed to its
// object, so the message can tell a string from an array or a class.
std::string describe(const nrbf::Value& v, const nrbf::Document& doc) {
    switch (v.kind) {
    case nrbf::Value::Kind::Null: return "null";
    case nrbf::Value::Kind::Primitive: return "of type " + std::string(nrbf::name(v.type));
    case nrbf::Value::Kind::Reference: break;
    }
    const nrbf::Object* o = doc.find(v.reference);
    if (o && std::holds_alternative<nrbf::StringObject>(*o)) return "a string";
    if (o && std::holds_alternative<nrbf::ArrayObject>(*o)) return "an array";
    if (const auto* c = doc.findClass(v.reference)) return "an object of class '" + nrbf::printable(c->className()) + "'";
    return "an object";
}

}  // namespace

std::vector<uint8_t> writePlayerData(const playerData& data, std::string_view libraryName) {
    std::array<nrbf::Writer::Member, kMemberCount> members;
    std::size_t n = 0;
    for (const IntMember& m : kIntMembers) members[n++] = {m.name, nrbf::MemberType::primitive(nrbf::PrimitiveType::Int32)};
    for (const BoolMember& m : kBoolMembers) {
        members[n++] = {m.name, nrbf::MemberType::primitive(nrbf::PrimitiveType::Boolean)};
    }

    nrbf::Writer w;
    w.header(kObjectId);
    // The class record below refers to this library by its id, so the library is written first.
    w.binaryLibrary(kLibraryId, libraryName);
    w.classWithMembersAndTypes(kObjectId, kClassName, members, kLibraryId);
    // The values carry no names or types of their own: they must follow in exactly the order
    // described above, integers and then Booleans, or they would be read into the wrong members.
    for (const IntMember& m : kIntMembers) w.i32(data.*m.field);
    for (const BoolMember& m : kBoolMembers) w.boolean(data.*m.field);
    w.messageEnd();
    return w.take();
}

bool readPlayerData(std::span<const uint8_t> bytes, playerData& data, std::string& error, std::string* warning,
                    std::size_t* stray) {
    if (warning) warning->clear();
    nrbf::Document doc;
    if (!nrbf::read(bytes, doc, error)) return false;

    const nrbf::ClassObject* root = doc.root();
    // The root is null when the header's id matches no object, or matches a string or an array.
    // Offset 1 is where that id lies, right after the header's record type byte.
    if (!root) {
        error = "offset 1: root object id " + std::to_string(doc.rootId) + " is not a class record in the stream";
        return false;
    }
    const std::string at = "offset " + std::to_string(root->offset) + ": ";
    if (root->className() != kClassName) {
        error = at + "save file holds another record than playerData ('" + nrbf::printable(root->className()) + "')";
        return false;
    }

    // Starting from the caller's record means that a member absent from the file keeps the value
    // it had there.
    playerData result = data;
    std::array<bool, kMemberCount> seen{};
    const auto& names = root->metadata->memberNames;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const nrbf::Value& value = root->values[i];
        const std::string member = "playerData member '" + nrbf::printable(names[i]) + "' ";
        std::size_t index = kMemberCount;
        for (std::size_t k = 0; k < kIntMembers.size(); ++k) {
            if (kIntMembers[k].name != names[i]) continue;
            index = k;
            // Any integer width is accepted, not just the Int32 the writer uses: an Int64 holding
            // 5 loads as 5, while one holding 3000000000 fails the range check below.
            const auto v = value.integer();
            if (!v) {
                error = at + member + "is " + describe(value, doc) + ", expected an integer";
                return false;
            }
            if (*v < std::numeric_limits<int32_t>::min() || *v > std::numeric_limits<int32_t>::max()) {
                error = at + member + "value " + std::to_string(*v) + " is outside the Int32 range";
                return false;
            }
            result.*kIntMembers[k].field = static_cast<int32_t>(*v);
        }
        for (std::size_t k = 0; k < kBoolMembers.size(); ++k) {
            if (kBoolMembers[k].name != names[i]) continue;
            // Booleans are numbered after the integers, so "rep", third in its table, gets 22 + 2
            // = 24 and shares no slot with an integer.
            index = kIntMembers.size() + k;
            const bool* b = std::get_if<bool>(&value.payload);
            if (!value.isPrimitive() || value.type != nrbf::PrimitiveType::Boolean || !b) {
                error = at + member + "is " + describe(value, doc) + ", expected a Boolean";
                return false;
            }
            result.*kBoolMembers[k].field = *b;
        }
        if (index == kMemberCount) continue;  // a member this version does not know
        // The second value has already gone into the copy by now, but returning here discards the
        // copy.
        if (seen[index]) {
            error = at + member + "appears twice";
            return false;
        }
        seen[index] = true;
    }
    data = result;
    // Set on success even when it is 0; a failed read leaves the caller's count as it was, though
    // the warning has been cleared.
    if (stray) *stray = doc.trailingBytes;
    if (warning && doc.trailingBytes > 0) {
        *warning = std::to_string(doc.trailingBytes) + " stray byte" + (doc.trailingBytes == 1 ? "" : "s") +
                   " after the end of the record";
    }
    return true;
}

}  // namespace zel
