/*
 * Parses a .NET remoting binary stream into a table of objects keyed by id, without creating any
 * of the types it names. After the header, a loop takes top-level records until the end record;
 * classes and arrays read their nested values by recursion. All reads advance one shared position
 * and draw on one unit budget, while libraries, class layouts and object ids gather in tables that
 * later records look up. References may point forward, so they are collected and checked once the
 * stream has ended. A single broken rule makes the whole result none. The free functions at the
 * end look up objects, read length-prefixed strings and resolve member names.
 */
#include "core/launcher/payloads/nrbf_reader.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "core/util/utf.h"

namespace qm {
namespace {

// Record types.
constexpr std::uint8_t kClassWithId = 1;
constexpr std::uint8_t kSystemClassWithMembers = 2;
constexpr std::uint8_t kClassWithMembers = 3;
constexpr std::uint8_t kSystemClassWithMembersAndTypes = 4;
constexpr std::uint8_t kClassWithMembersAndTypes = 5;
constexpr std::uint8_t kBinaryObjectString = 6;
constexpr std::uint8_t kBinaryArray = 7;
constexpr std::uint8_t kMemberPrimitiveTyped = 8;
constexpr std::uint8_t kMemberReference = 9;
constexpr std::uint8_t kObjectNull = 10;
constexpr std::uint8_t kMessageEnd = 11;
constexpr std::uint8_t kBinaryLibrary = 12;
constexpr std::uint8_t kObjectNullMultiple256 = 13;
constexpr std::uint8_t kObjectNullMultiple = 14;
constexpr std::uint8_t kArraySinglePrimitive = 15;
constexpr std::uint8_t kArraySingleObject = 16;
constexpr std::uint8_t kArraySingleString = 17;

// Binary types.
constexpr std::uint8_t kBinaryPrimitive = 0;
constexpr std::uint8_t kBinaryString = 1;
constexpr std::uint8_t kBinaryObject = 2;
constexpr std::uint8_t kBinarySystemClass = 3;
constexpr std::uint8_t kBinaryClass = 4;
constexpr std::uint8_t kBinaryObjectArray = 5;
constexpr std::uint8_t kBinaryStringArray = 6;
constexpr std::uint8_t kBinaryPrimitiveArray = 7;

constexpr std::string_view kBackingFieldSuffix = ">k__BackingField";

// The primitive types a type byte may name: 1-3 and 5-16.
bool is_primitive_type(std::uint8_t type) {
    // The gap at 4 matches read_nrbf_primitive, whose switch has no case for it.
    return (type >= 1 && type <= 3) || (type >= 5 && type <= 16);
}

// What read_nrbf_type_info found: whether the member is a primitive, and of which type.
struct TypeInfo {
    bool primitive = false;
    std::uint8_t primitive_type = 0;
};

// The state of one object read. Every read_* member answers false (or none) on the first
// broken rule; the caller then gives up on the whole stream.
class NrbfReader {
public:
    explicit NrbfReader(std::string_view bytes) : bytes_(bytes) {}

    std::optional<NrbfStream> read_stream();

private:
    std::optional<NrbfMemberValue> read_nrbf_record(std::uint8_t type, int depth);
    bool read_nrbf_primitive(std::uint8_t type);
    std::optional<TypeInfo> read_nrbf_type_info(std::uint8_t binary_type);
    std::optional<std::string> read_nrbf_string();
    bool read_nrbf_library();

    std::optional<NrbfMemberValue> read_class_record(std::uint8_t type, int depth);
    std::optional<NrbfMemberValue> read_binary_array(int depth);
    std::optional<NrbfMemberValue> read_single_array(std::uint8_t type, int depth);
    // The elements of an array whose header was read: `count` of them, primitives of
    // `primitive_type` when `primitive`, else records.
    bool read_elements(std::int32_t id, std::int64_t count, bool primitive,
                       std::uint8_t primitive_type, int depth);
    // A member or element value that is a record: BinaryLibrary records before it are read and
    // skipped, the first other record is read at `depth`.
    std::optional<NrbfMemberValue> read_value_record(int depth);

    bool new_object_id(std::int32_t id);
    bool take_units(std::uint64_t units);

    std::optional<std::uint8_t> read_byte();
    std::optional<std::int32_t> read_i32();
    bool skip(std::size_t count);

    std::string_view bytes_;
    // Never passes bytes_.size(). The bounds checks subtract it from the size and would wrap
    // around if it did.
    std::size_t position_ = 0;
    // Units are spent and never given back, so this bounds the work of the entire stream and not
    // of one record.
    std::uint32_t budget_ = kNrbfUnitBudget;
    std::unordered_set<std::int32_t> libraries_;
    // Ids are entered here when a record starts and in objects_ later, so a record nested inside
    // another cannot claim the outer one's id.
    std::unordered_set<std::int32_t> object_ids_;
    // Layouts keyed by the id of the object that declared them. Objects that reuse a layout share
    // the pointer instead of copying the names.
    std::unordered_map<std::int32_t, std::shared_ptr<const NrbfClassMetadata>> metadata_;
    std::unordered_map<std::int32_t, NrbfObject> objects_;
    // Ids named by reference records. They are checked only at the end of the stream, because the
    // target may come after the reference.
    std::vector<std::int32_t> id_refs_;
};

std::optional<std::uint8_t> NrbfReader::read_byte() {
    if (position_ >= bytes_.size()) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(bytes_[position_++]);
}

std::optional<std::int32_t> NrbfReader::read_i32() {
    // Comparing the bytes left, rather than adding to the position, keeps the test free of
    // overflow. On failure the position does not move.
    if (bytes_.size() - position_ < 4) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) |
                static_cast<std::uint8_t>(bytes_[position_ + static_cast<std::size_t>(i)]);
    }
    position_ += 4;
    return static_cast<std::int32_t>(value);
}

bool NrbfReader::skip(std::size_t count) {
    if (bytes_.size() - position_ < count) {
        return false;
    }
    position_ += count;
    return true;
}

bool NrbfReader::take_units(std::uint64_t units) {
    // The comparison uses the full 64-bit count. Once it passes, units is no larger than the
    // 32-bit budget, so the cast below loses nothing.
    if (budget_ < units) {
        return false;
    }
    budget_ -= static_cast<std::uint32_t>(units);
    return true;
}

bool NrbfReader::new_object_id(std::int32_t id) {
    // Zero is refused as an id, while negative ids are accepted. An id already taken fails at the
    // insert, so no record can replace an earlier object.
    if (id == 0 || object_ids_.size() >= kNrbfMaxObjects) {
        return false;
    }
    return object_ids_.insert(id).second;
}

std::optional<std::string> NrbfReader::read_nrbf_string() {
    std::optional<std::string_view> text = read_nrbf_string_at(bytes_, position_);
    if (!text) {
        return std::nullopt;
    }
    return std::string(*text);
}

bool NrbfReader::read_nrbf_library() {
    if (!take_units(1)) {
        return false;
    }
    const std::optional<std::int32_t> id = read_i32();
    // Library ids have their own set, so a library and an object may carry the same number. The
    // library name must be well formed but is not kept.
    if (!id || *id <= 0 || !libraries_.insert(*id).second) {
        return false;
    }
    return read_nrbf_string().has_value();
}

// Checks one value and steps over it; the value itself is not kept. Each costs one unit, even
// inside an array whose element count was already charged.
bool NrbfReader::read_nrbf_primitive(std::uint8_t type) {
    if (!take_units(1)) {
        return false;
    }
    switch (type) {
        case 1: {  // Boolean
            const std::optional<std::uint8_t> value = read_byte();
            return value && *value <= 1;
        }
        case 2:   // Byte
        case 10:  // SByte
            return skip(1);
        case 3: {  // Char: one UTF-8 character of one to three bytes
            const std::size_t start = position_;
            const std::optional<std::uint8_t> lead = read_byte();
            if (!lead) {
                return false;
            }
            std::size_t length = 0;
            // The lead byte gives the length: 41 is one byte, C3 A9 two, E2 82 AC three. C0 and C1
            // could only begin overlong forms, and F0 upward would need a surrogate pair, which
            // does not fit in one Char.
            if (*lead < 0x80) {
                length = 1;
            } else if (*lead >= 0xC2 && *lead <= 0xDF) {
                length = 2;
            } else if (*lead >= 0xE0 && *lead <= 0xEF) {
                length = 3;
            } else {
                return false;
            }
            // Goes back to the lead byte so that the UTF-8 check sees the whole character,
            // including its continuation bytes.
            position_ = start;
            if (bytes_.size() - position_ < length ||
                !is_valid_utf8(bytes_.substr(position_, length))) {
                return false;
            }
            position_ += length;
            return true;
        }
        case 5:  // Decimal, written as a string
            return read_nrbf_string().has_value();
        case 7:   // Int16
        case 14:  // UInt16
            return skip(2);
        case 8:   // Int32
        case 11:  // Single
        case 15:  // UInt32
            return skip(4);
        case 6:   // Double
        case 9:   // Int64
        case 12:  // TimeSpan
        case 13:  // DateTime
        case 16:  // UInt64
            return skip(8);
        default:
            return false;
    }
}

// Reads the extra data that follows some binary types, so it must be called even where the result
// does not matter; otherwise the next read would start in the wrong place.
std::optional<TypeInfo> NrbfReader::read_nrbf_type_info(std::uint8_t binary_type) {
    switch (binary_type) {
        case kBinaryPrimitive:
        case kBinaryPrimitiveArray: {
            const std::optional<std::uint8_t> type = read_byte();
            if (!type || !is_primitive_type(*type)) {
                return std::nullopt;
            }
            // A primitive array also names its element type, but the member's value is then an
            // array record, so it is not marked primitive.
            return TypeInfo{binary_type == kBinaryPrimitive, *type};
        }
        case kBinaryString:
        case kBinaryObject:
        case kBinaryObjectArray:
        case kBinaryStringArray:
            return TypeInfo{};
        case kBinarySystemClass:
            if (!read_nrbf_string()) {
                return std::nullopt;
            }
            return TypeInfo{};
        case kBinaryClass: {
            if (!read_nrbf_string()) {
                return std::nullopt;
            }
            const std::optional<std::int32_t> library = read_i32();
            // The library must have been declared earlier in the stream; a later declaration does
            // not help.
            if (!library || !libraries_.contains(*library)) {
                return std::nullopt;
            }
            return TypeInfo{};
        }
        default:
            return std::nullopt;
    }
}

std::optional<NrbfMemberValue> NrbfReader::read_value_record(int depth) {
    while (true) {
        const std::optional<std::uint8_t> type = read_byte();
        if (!type) {
            return std::nullopt;
        }
        // Each library record costs a unit, so a long run of them ends when the budget does.
        if (*type == kBinaryLibrary) {
            if (!read_nrbf_library()) {
                return std::nullopt;
            }
            continue;
        }
        return read_nrbf_record(*type, depth);
    }
}

// Reads an object in three steps: its id, its layout and its member values. The layout is either
// taken from an earlier object (type 1) or declared here. Types 2 and 3 carry no member types, so
// their members are all read as records.
std::optional<NrbfMemberValue> NrbfReader::read_class_record(std::uint8_t type, int depth) {
    const std::optional<std::int32_t> id = read_i32();
    if (!id || !new_object_id(*id)) {
        return std::nullopt;
    }
    std::shared_ptr<const NrbfClassMetadata> metadata;
    if (type == kClassWithId) {
        const std::optional<std::int32_t> metadata_id = read_i32();
        if (!metadata_id) {
            return std::nullopt;
        }
        const auto found = metadata_.find(*metadata_id);
        if (found == metadata_.end()) {
            return std::nullopt;
        }
        metadata = found->second;
        // A reused layout is paid for again. An object with six null members costs 13 units: one
        // for the record, six here and one for each null. Without this charge, short records could
        // repeat a wide layout cheaply.
        if (!take_units(metadata->member_names.size())) {
            return std::nullopt;
        }
    } else {
        auto declared = std::make_shared<NrbfClassMetadata>();
        std::optional<std::string> class_name = read_nrbf_string();
        const std::optional<std::int32_t> count = read_i32();
        // The count is bounded and paid for before it sizes any allocation. A negative count is
        // refused here too, which makes the casts to unsigned types sound.
        if (!class_name || !count || *count < 0 || *count > kNrbfMaxMembers ||
            !take_units(static_cast<std::uint64_t>(*count))) {
            return std::nullopt;
        }
        declared->class_name = std::move(*class_name);
        const auto members = static_cast<std::size_t>(*count);
        declared->member_names.reserve(members);
        std::unordered_set<std::string_view> seen;
        for (std::size_t i = 0; i < members; ++i) {
            std::optional<std::string> name = read_nrbf_string();
            if (!name) {
                return std::nullopt;
            }
            declared->member_names.push_back(std::move(*name));
        }
        // The names are all read before they are compared: the set holds views into the vector,
        // which no longer grows.
        for (const std::string& name : declared->member_names) {
            if (!seen.insert(name).second) {
                return std::nullopt;
            }
        }
        declared->primitive.assign(members, false);
        declared->primitive_types.assign(members, 0);
        if (type == kSystemClassWithMembersAndTypes || type == kClassWithMembersAndTypes) {
            // The stream holds all the type bytes first and then the extra data for those types
            // that have some, so two passes are needed.
            std::vector<std::uint8_t> binary_types(members);
            for (std::size_t i = 0; i < members; ++i) {
                const std::optional<std::uint8_t> binary_type = read_byte();
                if (!binary_type) {
                    return std::nullopt;
                }
                binary_types[i] = *binary_type;
            }
            for (std::size_t i = 0; i < members; ++i) {
                const std::optional<TypeInfo> info = read_nrbf_type_info(binary_types[i]);
                if (!info) {
                    return std::nullopt;
                }
                declared->primitive[i] = info->primitive;
                declared->primitive_types[i] = info->primitive_type;
            }
        }
        if (type == kClassWithMembers || type == kClassWithMembersAndTypes) {
            const std::optional<std::int32_t> library = read_i32();
            if (!library || !libraries_.contains(*library)) {
                return std::nullopt;
            }
        }
        metadata = std::move(declared);
        // Registered before the members are read, so that an object nested in one of them can
        // already reuse this layout.
        metadata_[*id] = metadata;
    }
    NrbfClassObject object{.metadata = metadata, .members = {}};
    object.members.reserve(metadata->member_names.size());
    for (std::size_t i = 0; i < metadata->member_names.size(); ++i) {
        if (metadata->primitive[i]) {
            if (!read_nrbf_primitive(metadata->primitive_types[i])) {
                return std::nullopt;
            }
            // The placeholder keeps members in step with member_names. Skipping it would pair
            // later names with the wrong values.
            object.members.emplace_back(NrbfPrimitive{});
            continue;
        }
        // Nested values go one level deeper. The depth limit in read_nrbf_record bounds this
        // recursion and with it the use of the call stack.
        std::optional<NrbfMemberValue> value = read_value_record(depth + 1);
        if (!value) {
            return std::nullopt;
        }
        object.members.push_back(*value);
    }
    // Stored once all members have been read. A member may still refer to its own object, since
    // references are resolved at the end.
    objects_[*id] = std::move(object);
    return NrbfObjectId{*id};
}

bool NrbfReader::read_elements(std::int32_t id, std::int64_t count, bool primitive,
                               std::uint8_t primitive_type, int depth) {
    // The full count is charged up front, because a run of nulls can stand for many elements in a
    // few bytes.
    if (!take_units(static_cast<std::uint64_t>(count))) {
        return false;
    }
    // Array contents are checked but not kept. The empty entry exists so that references to the
    // array, or a root id naming it, can be resolved.
    objects_[id] = NrbfArray{};
    if (primitive) {
        for (std::int64_t i = 0; i < count; ++i) {
            if (!read_nrbf_primitive(primitive_type)) {
                return false;
            }
        }
        return true;
    }
    // Counts elements, not records: for a count of 5, two strings and a null run of 3 fill the
    // array. Library records between them count for nothing.
    std::int64_t total = 0;
    while (total < count) {
        const std::optional<std::uint8_t> type = read_byte();
        if (!type) {
            return false;
        }
        if (*type == kBinaryLibrary) {
            if (!read_nrbf_library()) {
                return false;
            }
            continue;
        }
        if (*type == kObjectNullMultiple256) {
            const std::optional<std::uint8_t> nulls = read_byte();
            if (!nulls) {
                return false;
            }
            total += *nulls;
        } else if (*type == kObjectNullMultiple) {
            const std::optional<std::int32_t> nulls = read_i32();
            // Bounding the run by count keeps total at no more than twice count, far from
            // overflow.
            if (!nulls || *nulls < 0 || *nulls > count) {
                return false;
            }
            total += *nulls;
        } else {
            if (!read_nrbf_record(*type, depth + 1)) {
                return false;
            }
            total += 1;
        }
        // A run of nulls may not reach past the end: with 3 of 5 elements read, a run of 4 gives 7
        // and is refused.
        if (total > count) {
            return false;
        }
    }
    return true;
}

std::optional<NrbfMemberValue> NrbfReader::read_binary_array(int depth) {
    const std::optional<std::int32_t> id = read_i32();
    if (!id || !new_object_id(*id)) {
        return std::nullopt;
    }
    const std::optional<std::uint8_t> array_type = read_byte();
    const std::optional<std::int32_t> rank = read_i32();
    if (!array_type || *array_type > 5 || !rank || *rank < 1 || *rank > kNrbfMaxRank) {
        return std::nullopt;
    }
    // Only Rectangular (2) and RectangularOffset (5) arrays have more than one dimension.
    if (*rank > 1 && *array_type != 2 && *array_type != 5) {
        return std::nullopt;
    }
    // The product saturates just above the limit, so that it neither overflows nor forgets a
    // later zero length.
    std::int64_t elements = 1;
    // With a limit M, the lengths M, M and 0 give M, then M + 1, then 0, so the array is accepted
    // as empty. Stopping at the second length would have refused it.
    for (std::int32_t i = 0; i < *rank; ++i) {
        const std::optional<std::int32_t> length = read_i32();
        if (!length || *length < 0 || *length > kNrbfMaxElements) {
            return std::nullopt;
        }
        elements = std::min<std::int64_t>(elements * *length, kNrbfMaxElements + 1);
    }
    if (elements > kNrbfMaxElements) {
        return std::nullopt;
    }
    // Array types 3 to 5 add a four-byte lower bound for each dimension, 8 bytes at rank 2. The
    // bounds have no use here and are stepped over.
    if (*array_type >= 3 && !skip(static_cast<std::size_t>(*rank) * 4)) {
        return std::nullopt;
    }
    const std::optional<std::uint8_t> element_type = read_byte();
    if (!element_type) {
        return std::nullopt;
    }
    const std::optional<TypeInfo> info = read_nrbf_type_info(*element_type);
    if (!info || !read_elements(*id, elements, info->primitive, info->primitive_type, depth)) {
        return std::nullopt;
    }
    return NrbfObjectId{*id};
}

std::optional<NrbfMemberValue> NrbfReader::read_single_array(std::uint8_t type, int depth) {
    const std::optional<std::int32_t> id = read_i32();
    if (!id || !new_object_id(*id)) {
        return std::nullopt;
    }
    const std::optional<std::int32_t> length = read_i32();
    if (!length || *length < 0 || *length > kNrbfMaxElements) {
        return std::nullopt;
    }
    bool primitive = false;
    std::uint8_t primitive_type = 0;
    // Object and string arrays are read alike: their elements are records that name their own
    // type, and a string array is not held to strings.
    if (type == kArraySinglePrimitive) {
        const std::optional<std::uint8_t> element_type = read_byte();
        if (!element_type || !is_primitive_type(*element_type)) {
            return std::nullopt;
        }
        primitive = true;
        primitive_type = *element_type;
    }
    if (!read_elements(*id, *length, primitive, primitive_type, depth)) {
        return std::nullopt;
    }
    return NrbfObjectId{*id};
}

// Reads the body of a record whose type byte has already been taken. An object defined here and a
// reference to one both answer with an id, so callers need not tell them apart. Null runs are
// refused here, as a single value cannot hold several; read_elements handles them itself.
std::optional<NrbfMemberValue> NrbfReader::read_nrbf_record(std::uint8_t type, int depth) {
    if (depth > kNrbfMaxDepth || !take_units(1)) {
        return std::nullopt;
    }
    switch (type) {
        case kClassWithId:
        case kSystemClassWithMembers:
        case kClassWithMembers:
        case kSystemClassWithMembersAndTypes:
        case kClassWithMembersAndTypes:
            return read_class_record(type, depth);
        case kBinaryObjectString: {
            const std::optional<std::int32_t> id = read_i32();
            if (!id || !new_object_id(*id)) {
                return std::nullopt;
            }
            std::optional<std::string> text = read_nrbf_string();
            if (!text) {
                return std::nullopt;
            }
            objects_[*id] = std::move(*text);
            return NrbfObjectId{*id};
        }
        case kBinaryArray:
            return read_binary_array(depth);
        case kArraySinglePrimitive:
        case kArraySingleObject:
        case kArraySingleString:
            return read_single_array(type, depth);
        case kMemberPrimitiveTyped: {
            const std::optional<std::uint8_t> primitive_type = read_byte();
            // The type byte needs no separate test, since read_nrbf_primitive refuses unknown
            // types. Such a value costs two units, one for the record and one for the primitive.
            if (!primitive_type || !read_nrbf_primitive(*primitive_type)) {
                return std::nullopt;
            }
            return NrbfPrimitive{};
        }
        case kMemberReference: {
            const std::optional<std::int32_t> ref = read_i32();
            if (!ref || *ref == 0) {
                return std::nullopt;
            }
            id_refs_.push_back(*ref);
            return NrbfObjectId{*ref};
        }
        case kObjectNull:
            return NrbfNull{};
        default:
            return std::nullopt;
    }
}

// Works once per reader, because success moves the object table out and nothing resets the
// position or the budget.
std::optional<NrbfStream> NrbfReader::read_stream() {
    const std::optional<std::uint8_t> header = read_byte();
    const std::optional<std::int32_t> root = read_i32();
    const std::optional<std::int32_t> header_id = read_i32();
    const std::optional<std::int32_t> major = read_i32();
    const std::optional<std::int32_t> minor = read_i32();
    if (!header || *header != 0 || !root || *root <= 0 || !header_id || *header_id != -1 ||
        !major || *major != 1 || !minor || *minor != 0 || position_ >= bytes_.size()) {
        return std::nullopt;
    }
    while (true) {
        const std::optional<std::uint8_t> type = read_byte();
        if (!type) {
            return std::nullopt;
        }
        if (*type == kMessageEnd) {
            break;
        }
        if (*type == kBinaryLibrary) {
            if (!read_nrbf_library()) {
                return std::nullopt;
            }
            continue;
        }
        // These ranges rely on the numeric order of the record types: 1 to 7 and 15 to 17 pass.
        // Nulls, references and typed primitives are values and may not stand alone at the top
        // level.
        const bool top_level = (*type >= kClassWithId && *type <= kBinaryArray) ||
                               (*type >= kArraySinglePrimitive && *type <= kArraySingleString);
        if (!top_level || !read_nrbf_record(*type, 0)) {
            return std::nullopt;
        }
    }
    // Zero padding after the end record is accepted; any other byte refuses the stream.
    for (std::size_t i = position_; i < bytes_.size(); ++i) {
        if (bytes_[i] != '\0') {
            return std::nullopt;
        }
    }
    if (!objects_.contains(*root)) {
        return std::nullopt;
    }
    // All objects are known by now, so a missing target is a real gap. Later lookups by a
    // reference's id therefore find an entry, though it may be of another kind than wanted.
    for (const std::int32_t ref : id_refs_) {
        if (!objects_.contains(ref)) {
            return std::nullopt;
        }
    }
    return NrbfStream{.root_id = *root, .objects = std::move(objects_)};
}

}  // namespace

std::optional<NrbfStream> read_nrbf_stream(std::string_view bytes) {
    return NrbfReader(bytes).read_stream();
}

// Gives null both for an unknown id and for an id of another kind of object. The pointer leads
// into the stream's table and is valid only while that stream lives.
const NrbfClassObject* find_nrbf_class_object(const NrbfStream& stream, std::int32_t id) {
    const auto found = stream.objects.find(id);
    return found == stream.objects.end() ? nullptr : std::get_if<NrbfClassObject>(&found->second);
}

const std::string* find_nrbf_string(const NrbfStream& stream, std::int32_t id) {
    const auto found = stream.objects.find(id);
    return found == stream.objects.end() ? nullptr : std::get_if<std::string>(&found->second);
}

// Reads a length in groups of seven bits, lowest first, then that many bytes of UTF-8. AC 02 gives
// 44 + 2 * 128 = 300. The position moves only on success, and the result is a view into bytes, so
// the caller must keep those alive.
std::optional<std::string_view> read_nrbf_string_at(std::string_view bytes, std::size_t& position) {
    std::size_t at = position;
    std::uint32_t length = 0;
    for (int group = 0;; ++group) {
        if (at >= bytes.size()) {
            return std::nullopt;
        }
        const auto byte = static_cast<std::uint8_t>(bytes[at++]);
        if (group == 4) {
            // The fifth byte carries bits 28-30 only, so the length stays below 2^31.
            if (byte > 7) {
                return std::nullopt;
            }
            length |= static_cast<std::uint32_t>(byte) << 28;
            break;
        }
        length |= static_cast<std::uint32_t>(byte & 0x7F) << (7 * group);
        // A clear top bit marks the last group. A length may thus take one to five bytes, and a
        // longer form than needed, such as 80 00 for zero, is accepted.
        if ((byte & 0x80) == 0) {
            break;
        }
    }
    // Subtracting keeps the test free of overflow even for a length near 2^31, and it comes before
    // the text is touched.
    if (bytes.size() - at < length) {
        return std::nullopt;
    }
    const std::string_view text = bytes.substr(at, length);
    if (!is_valid_utf8(text)) {
        return std::nullopt;
    }
    position = at + length;
    return text;
}

// Turns "<Title>k__BackingField" into "Title": of 22 characters, one is dropped in front and 16
// behind, leaving 5. A name without both parts comes back unchanged. The result is a view of the
// stored name and lives no longer than it does.
std::string_view nrbf_member_name(std::string_view stored) {
    if (stored.size() > kBackingFieldSuffix.size() && stored.front() == '<' &&
        stored.ends_with(kBackingFieldSuffix)) {
        return stored.substr(1, stored.size() - 1 - kBackingFieldSuffix.size());
    }
    return stored;
}

}  // namespace qm
