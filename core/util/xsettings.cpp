/*
 * Parses the bytes of an XSETTINGS property into name and value pairs and looks values up by name.
 * A cursor moves forward through the data in the byte order that the first byte declares. It does
 * not check bounds when it reads, so the parser has to make sure beforehand that the bytes are
 * there. A truncated setting or an unknown type fails the whole parse, and the settings read up to
 * then are dropped.
 */
#include "core/util/xsettings.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace qm {
namespace {

// Reads a CARD16/CARD32 in the byte order the property declares.
class XSettingsReader {
public:
    XSettingsReader(std::span<const std::uint8_t> data, bool big_endian)
        : data_(data), big_endian_(big_endian) {}

    bool has(std::size_t n) const { return pos_ + n <= data_.size(); }
    std::uint8_t u8() { return data_[pos_++]; }
    std::uint16_t u16() {
        const std::uint16_t a = data_[pos_];
        const std::uint16_t b = data_[pos_ + 1];
        pos_ += 2;
        return big_endian_ ? std::uint16_t((a << 8) | b) : std::uint16_t((b << 8) | a);
    }
    std::uint32_t u32() {
        std::uint32_t value = 0;
        // The bytes 00 00 00 60 give 0x60 in big-endian order and 0x60000000 in little-endian
        // order.
        for (int i = 0; i < 4; ++i) {
            const std::uint32_t byte = data_[pos_ + std::size_t(i)];
            value |= big_endian_ ? byte << (8 * (3 - i)) : byte << (8 * i);
        }
        pos_ += 4;
        return value;
    }
    std::string text(std::size_t n) {
        std::string out(reinterpret_cast<const char*>(data_.data() + pos_), n);
        pos_ += n;
        return out;
    }
    void skip(std::size_t n) { pos_ += n; }

private:
    std::span<const std::uint8_t> data_;
    bool big_endian_;
    std::size_t pos_ = 0;
};

// The padding that brings n up to a multiple of four: 5 needs 3, 8 needs 0.
std::size_t pad4(std::size_t n) {
    return (4 - n % 4) % 4;
}

}  // namespace

// Searches in the order of the data, so the first of two equal names wins.
std::optional<std::int32_t> XSettings::integer(std::string_view name) const {
    for (const auto& [key, value] : integers) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

// The view points into this object's own strings and must not outlive them.
std::optional<std::string_view> XSettings::string(std::string_view name) const {
    for (const auto& [key, value] : strings) {
        if (key == name)
            return std::string_view(value);
    }
    return std::nullopt;
}

Expected<XSettings, std::string> parse_xsettings(std::span<const std::uint8_t> data) {
    // The fixed header is 12 bytes, so the reads up to the count need no check of their own.
    if (data.size() < 12)
        return std::unexpected(std::string("XSETTINGS data is shorter than its header"));
    if (data[0] > 1)
        return std::unexpected(std::string("XSETTINGS data has an unknown byte order"));
    XSettingsReader reader(data, data[0] == 1);
    reader.skip(4);
    reader.u32();  // serial
    const std::uint32_t count = reader.u32();
    XSettings settings;
    const auto truncated = [] {
        return std::unexpected(std::string("XSETTINGS data is truncated"));
    };
    // The count comes from the data and reserves no memory; one that is too high ends at the
    // truncation check.
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!reader.has(4))
            return truncated();
        const std::uint8_t type = reader.u8();
        reader.skip(1);
        const std::uint16_t name_length = reader.u16();
        // Covers the name, its padding and the serial after it, which the next steps read
        // unchecked.
        if (!reader.has(name_length + pad4(name_length) + 4))
            return truncated();
        std::string name = reader.text(name_length);
        reader.skip(pad4(name_length));
        reader.u32();  // last-change serial
        switch (type) {
            case 0:
                if (!reader.has(4))
                    return truncated();
                // The same 32 bits taken as signed: 0xFFFFFFFF becomes -1.
                settings.integers.emplace_back(std::move(name), std::int32_t(reader.u32()));
                break;
            case 1: {
                if (!reader.has(4))
                    return truncated();
                const std::uint32_t length = reader.u32();
                if (!reader.has(std::size_t(length) + pad4(length)))
                    return truncated();
                std::string value = reader.text(length);
                reader.skip(pad4(length));
                settings.strings.emplace_back(std::move(name), std::move(value));
                break;
            }
            case 2:
                // Skipped in full, because the next setting starts right behind the value.
                if (!reader.has(8))
                    return truncated();
                reader.skip(8);  // colours are not used
                break;
            default:
                // Without a known type the value's length is unknown too, so the next setting
                // could not be found.
                return std::unexpected("XSETTINGS setting \"" + name + "\" has unknown type " +
                                       std::to_string(type));
        }
    }
    return settings;
}

}  // namespace qm
