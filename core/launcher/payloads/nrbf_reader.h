#pragma once
// A reader of the .NET remoting binary format ([MS-NRBF]) as far as the launcher's drags and
// copies need it: one stream's records are checked and its strings and class objects kept, so
// that the launcher's action item can be found in it. Everything else (primitive values, array
// elements) is validated and skipped. Hostile bytes cost bounded work: the input size, a budget
// of units spent by every record, member and element, at most 32,768 objects, records nested at
// most 64 deep, at most 4096 members a class and 262,144 elements an array. A stream that breaks
// any rule is refused whole; nothing is resynchronised.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace qm {

inline constexpr std::uint32_t kNrbfUnitBudget = 262144;
inline constexpr std::size_t kNrbfMaxObjects = 32768;
inline constexpr int kNrbfMaxDepth = 64;
inline constexpr std::int32_t kNrbfMaxMembers = 4096;
inline constexpr std::int32_t kNrbfMaxElements = 262144;
inline constexpr std::int32_t kNrbfMaxRank = 32;

// The members of a class as its declaring record named and typed them; shared by every record
// that reuses the declaration (ClassWithId).
struct NrbfClassMetadata {
    std::string class_name;
    std::vector<std::string> member_names;
    std::vector<bool> primitive;                // the member's binary type is Primitive
    std::vector<std::uint8_t> primitive_types;  // its primitive type where it is one
};

// The value of one member or array element: null, the id of an object (read in place or
// referred to), or a primitive (not kept).
struct NrbfNull {
    bool operator==(const NrbfNull&) const = default;
};
struct NrbfPrimitive {
    bool operator==(const NrbfPrimitive&) const = default;
};
struct NrbfObjectId {
    std::int32_t id = 0;
    bool operator==(const NrbfObjectId&) const = default;
};
using NrbfMemberValue = std::variant<NrbfNull, NrbfObjectId, NrbfPrimitive>;

struct NrbfClassObject {
    std::shared_ptr<const NrbfClassMetadata> metadata;
    std::vector<NrbfMemberValue> members;  // one per member, in member order
};
// An array: its elements are checked, not kept.
struct NrbfArray {};
using NrbfObject = std::variant<std::string, NrbfArray, NrbfClassObject>;

// A stream that passed every rule: its root id (which names one of its objects) and its objects
// by id; every reference in it names one of them.
struct NrbfStream {
    std::int32_t root_id = 0;
    std::unordered_map<std::int32_t, NrbfObject> objects;
};

// The stream the bytes hold (header, records up to MessageEnd, nothing but zero bytes after it);
// none on the first broken rule.
std::optional<NrbfStream> read_nrbf_stream(std::string_view bytes);

// The class object under the id; none for a string, an array or an id of no object.
const NrbfClassObject* find_nrbf_class_object(const NrbfStream& stream, std::int32_t id);
// The string object under the id; none otherwise.
const std::string* find_nrbf_string(const NrbfStream& stream, std::int32_t id);

// One LengthPrefixedString at `position` (its length in 7-bit groups, low group first, at most
// five bytes and below 2^31, then that many bytes of valid UTF-8); moves `position` past it.
// None when it is cut short, too long or not UTF-8.
std::optional<std::string_view> read_nrbf_string_at(std::string_view bytes, std::size_t& position);

// A member name with the compiler's backing-field form resolved: "<Name>k__BackingField" reads
// as "Name"; any other name as itself.
std::string_view nrbf_member_name(std::string_view stored);

}  // namespace qm
