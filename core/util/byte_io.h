#pragma once
// Little-endian bytes for the files the program writes and reads back: appending integers,
// length-prefixed strings and raw arrays to a string, and a reader over bytes that checks every
// read against what is left (a read past the end answers false and reads nothing).

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace qm {

namespace byte_io_detail {

template <std::integral T>
T to_little(T value) {
    if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1) {
        return std::byteswap(value);
    } else {
        return value;
    }
}

}  // namespace byte_io_detail

// Appends an integer as its little-endian bytes.
template <std::integral T>
void append_int(std::string& out, T value) {
    const T little = byte_io_detail::to_little(value);
    char bytes[sizeof(T)];
    std::memcpy(bytes, &little, sizeof(T));
    out.append(bytes, sizeof(T));
}

// Appends the integers as their little-endian bytes, one after another.
template <std::integral T>
void append_ints(std::string& out, std::span<const T> values) {
    if constexpr (std::endian::native == std::endian::little || sizeof(T) == 1) {
        if (!values.empty()) {
            out.append(reinterpret_cast<const char*>(values.data()), values.size_bytes());
        }
    } else {
        for (const T value : values) {
            append_int(out, value);
        }
    }
}

// Appends the count (32 bits) and the integers.
template <std::integral T>
void append_int_array(std::string& out, std::span<const T> values) {
    append_int(out, static_cast<std::uint32_t>(values.size()));
    append_ints(out, values);
}

// Appends the length (32 bits) and the bytes.
inline void append_string(std::string& out, std::string_view text) {
    append_int(out, static_cast<std::uint32_t>(text.size()));
    out.append(text);
}

// Reads little-endian values from bytes it does not own, front to back.
class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

    std::size_t remaining() const { return bytes_.size() - at_; }
    bool at_end() const { return at_ == bytes_.size(); }
    std::size_t position() const { return at_; }

    // One integer; false when fewer bytes are left.
    template <std::integral T>
    bool read(T& out) {
        if (remaining() < sizeof(T)) {
            return false;
        }
        T little;
        std::memcpy(&little, bytes_.data() + at_, sizeof(T));
        out = byte_io_detail::to_little(little);
        at_ += sizeof(T);
        return true;
    }

    // A byte that must be 0 or 1.
    bool read_bool(bool& out) {
        std::uint8_t byte = 0;
        if (!read(byte) || byte > 1) {
            return false;
        }
        out = byte == 1;
        return true;
    }

    // The next `count` bytes, viewed in place.
    bool read_bytes(std::size_t count, std::string_view& out) {
        if (remaining() < count) {
            return false;
        }
        out = bytes_.substr(at_, count);
        at_ += count;
        return true;
    }

    // A length (32 bits) and that many bytes, viewed in place.
    bool read_string(std::string_view& out) {
        std::uint32_t size = 0;
        return read(size) && read_bytes(size, out);
    }

    // `count` integers into `out` (replacing what it held).
    template <std::integral T>
    bool read_ints(std::size_t count, std::vector<T>& out) {
        if (count > remaining() / sizeof(T)) {
            return false;
        }
        out.resize(count);
        if (count != 0) {
            std::memcpy(out.data(), bytes_.data() + at_, count * sizeof(T));
        }
        at_ += count * sizeof(T);
        if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1) {
            for (T& value : out) {
                value = byte_io_detail::to_little(value);
            }
        }
        return true;
    }

    // A count (32 bits) and that many integers.
    template <std::integral T>
    bool read_int_array(std::vector<T>& out) {
        std::uint32_t count = 0;
        return read(count) && read_ints(count, out);
    }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

}  // namespace qm
