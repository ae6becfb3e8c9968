#pragma once
// Test-only writer of .NET remoting binary streams, record by record, so that a test shows the
// exact stream it feeds the launcher payload decoders. Integers are written little-endian,
// strings length-prefixed in 7-bit groups.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/launcher/payloads/launcher_payloads.h"

namespace qm::test {

// One member of a class record with member types: its name, binary type and the bytes of its
// additional info (a primitive type byte, a class name, ...), written as they are.
struct NrbfMember {
    std::string name;
    std::uint8_t binary_type = 1;  // String
    std::string info;
};

class NrbfBytes {
public:
    NrbfBytes& byte(std::uint8_t value) {
        bytes_.push_back(static_cast<char>(value));
        return *this;
    }
    NrbfBytes& i32(std::int32_t value) {
        const auto bits = static_cast<std::uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8) {
            byte(static_cast<std::uint8_t>(bits >> shift));
        }
        return *this;
    }
    NrbfBytes& raw(std::string_view bytes) {
        bytes_ += bytes;
        return *this;
    }
    NrbfBytes& zeros(std::size_t count) {
        bytes_.append(count, '\0');
        return *this;
    }
    // A LengthPrefixedString.
    NrbfBytes& string(std::string_view text) {
        auto length = static_cast<std::uint32_t>(text.size());
        do {
            std::uint8_t group = length & 0x7F;
            length >>= 7;
            if (length != 0) {
                group |= 0x80;
            }
            byte(group);
        } while (length != 0);
        return raw(text);
    }

    // The serialized-object marker the Windows Forms data object writes first.
    NrbfBytes& marker() { return raw(kSerializedObjectMarker); }
    // SerializationHeaderRecord.
    NrbfBytes& header(std::int32_t root = 1, std::int32_t header_id = -1, std::int32_t major = 1,
                      std::int32_t minor = 0) {
        return byte(0).i32(root).i32(header_id).i32(major).i32(minor);
    }
    NrbfBytes& library(std::int32_t id, std::string_view name = "Ulvoran.Common") {
        return byte(12).i32(id).string(name);
    }
    NrbfBytes& object_string(std::int32_t id, std::string_view text) {
        return byte(6).i32(id).string(text);
    }
    NrbfBytes& reference(std::int32_t id) { return byte(9).i32(id); }
    NrbfBytes& null() { return byte(10); }
    NrbfBytes& end() { return byte(11); }
    NrbfBytes& primitive_typed_i32(std::int32_t value) { return byte(8).byte(8).i32(value); }

    // A class record of type 2-5 up to its member values: type, id, class name, member names,
    // for types 4 and 5 the binary types and infos, for types 3 and 5 the library id.
    NrbfBytes& class_record(std::uint8_t type, std::int32_t id, std::string_view class_name,
                            const std::vector<NrbfMember>& members, std::int32_t library = 2) {
        byte(type).i32(id).string(class_name).i32(static_cast<std::int32_t>(members.size()));
        for (const NrbfMember& member : members) {
            string(member.name);
        }
        if (type == 4 || type == 5) {
            for (const NrbfMember& member : members) {
                byte(member.binary_type);
            }
            for (const NrbfMember& member : members) {
                raw(member.info);
            }
        }
        if (type == 3 || type == 5) {
            i32(library);
        }
        return *this;
    }
    // ClassWithId: a new object of a class declared earlier, up to its member values.
    NrbfBytes& class_with_id(std::int32_t id, std::int32_t metadata_id) {
        return byte(1).i32(id).i32(metadata_id);
    }

    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// The backing-field form the compiler gives an auto-property's storage.
inline std::string backing_field(std::string_view name) {
    return "<" + std::string(name) + ">k__BackingField";
}

// String members under backing-field names, for a launcher action item.
inline std::vector<NrbfMember> string_members(std::initializer_list<std::string_view> names) {
    std::vector<NrbfMember> members;
    for (const std::string_view name : names) {
        members.push_back(NrbfMember{backing_field(name), 1, {}});
    }
    return members;
}

}  // namespace qm::test
