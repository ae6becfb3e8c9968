#pragma once
// Reading the built-in JSON documents straight into their records, in one pass over the text,
// so that every fault is reported where it stands ("... at line 3, column 7"): a record takes
// its fields from an object (unknown keys skipped, a key given twice fails) or from an array of
// its field values in declaration order. The records declare their fields as every record does
// (core/util/json_mapping.h); only the reading of the text is this reader's own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json_mapping.h"

namespace qm::token_json {

// A reading fault: what went wrong, with line and column.
using Error = std::string;
template <typename T>
using Read = Expected<T, Error>;

// The text being read and the position in it.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    // The next byte after white space, or '\0' at the end of the text.
    char peek();
    std::size_t offset() const { return offset_; }

    // The description followed by " at line L, column C" of a byte offset (of the current
    // position for the second form).
    Error error_at(std::size_t offset, std::string_view what) const;
    Error error_here(std::string_view what) const { return error_at(offset_, what); }

    // Nothing but white space may follow the root value; a byte-order mark may not precede it.
    Read<void> check_start() const;
    Read<void> finish();

    // Objects: after begin_object, next_key gives each key in turn (the cursor then stands at
    // its value) and none at the closing brace, which it consumes. Arrays: after begin_array,
    // next_element tells whether a value follows; false at the closing bracket, consumed.
    Read<void> begin_object();
    Read<std::optional<std::string>> next_key();
    Read<void> begin_array();
    Read<bool> next_element();

    // Scalars. A number comes back as its literal text, checked against the JSON grammar.
    Read<std::string> read_string();
    Read<std::string_view> read_number();
    Read<bool> read_bool();
    bool take_null();  // consumes a null when one stands next

    // Skips one whole value of any kind, checking its syntax.
    Read<void> skip_value();

    // "invalid type: <the next value>, expected <expected>", at the next value.
    Error invalid_type(std::string_view expected);

private:
    void skip_space();
    // Before the next member or element of the innermost open container: consumes the comma
    // that separates it from the one before, or the closing byte (then false).
    Read<bool> before_next(char close);
    Read<void> skip_scalar();

    std::string_view text_;
    std::size_t offset_ = 0;
    // Per container opened by begin_object or begin_array and not yet closed: true until its
    // first member or element has been started.
    std::vector<bool> at_first_;
};

// Reads a whole document into `out` with `read_root` (the root value, after which only white
// space may follow); the fault when it fails.
template <typename Record, typename ReadRoot>
Read<void> read_document(std::string_view text, Record& out, ReadRoot read_root) {
    Cursor cursor(text);
    Read<void> read = cursor.check_start();
    if (read) {
        read = read_root(cursor, out);
    }
    if (read) {
        read = cursor.finish();
    }
    return read;
}

// Reads an object member by member: `read_member(key)` reads the value that stands at the cursor.
// A value of another type fails as "invalid type: ..., expected <expected>".
template <typename ReadMember>
Read<void> read_object(Cursor& cursor, std::string_view expected, ReadMember&& read_member) {
    if (cursor.peek() != '{') {
        return std::unexpected(cursor.invalid_type(expected));
    }
    if (auto begun = cursor.begin_object(); !begun) {
        return begun;
    }
    for (;;) {
        auto key = cursor.next_key();
        if (!key) {
            return std::unexpected(std::move(key.error()));
        }
        if (!*key) {
            return {};
        }
        if (auto read = read_member(std::move(**key)); !read) {
            return read;
        }
    }
}

// Reads an array element by element: `read_element()` reads the value that stands at the cursor.
// A value of another type fails as "invalid type: ..., expected <expected>".
template <typename ReadElement>
Read<void> read_array(Cursor& cursor, std::string_view expected, ReadElement&& read_element) {
    if (cursor.peek() != '[') {
        return std::unexpected(cursor.invalid_type(expected));
    }
    if (auto begun = cursor.begin_array(); !begun) {
        return begun;
    }
    for (;;) {
        auto more = cursor.next_element();
        if (!more) {
            return std::unexpected(std::move(more.error()));
        }
        if (!*more) {
            return {};
        }
        if (auto read = read_element(); !read) {
            return read;
        }
    }
}

// Reads a JSON value into a field of each type the documents use.
Read<void> read_value(Cursor& cursor, float& out);
Read<void> read_value(Cursor& cursor, std::uint16_t& out);
Read<void> read_value(Cursor& cursor, std::uint32_t& out);
Read<void> read_value(Cursor& cursor, std::uint64_t& out);
Read<void> read_value(Cursor& cursor, bool& out);
Read<void> read_value(Cursor& cursor, std::string& out);
Read<void> read_value(Cursor& cursor, std::optional<std::string>& out);  // a string or null
Read<void> read_value(Cursor& cursor, std::vector<std::string>& out);

// The member types of the documents, read by the overloads above. A document file derives its
// own form to add its nested records and the types only it has.
struct TokenForm {
    template <typename T>
    static Read<void> read(Cursor& cursor, T& out) {
        return read_value(cursor, out);
    }
};

// Faults of record reading, worded alike for every record.
Error missing_field(const Cursor& cursor, std::size_t offset, std::string_view key);
Error duplicate_field(const Cursor& cursor, std::size_t offset, std::string_view key);
Error invalid_length(const Cursor& cursor, std::size_t offset, std::size_t found,
                     std::string_view record_name, std::size_t fields);

// Reads `record` (holding the values that optional fields keep when missing) from an object or
// an array, through its field list (see core/util/json_mapping.h), each value by
// `Form::read(cursor, member)`. `record_name` names it in type and length faults ("struct
// ThemeTokens"). In the array form a missing trailing value counts as a missing field; more
// values than fields fail.
template <typename Form, typename Record, typename List>
Read<void> read_record(Cursor& cursor, std::string_view record_name, const List& fields,
                       Record& record) {
    constexpr std::size_t kCount = record_json::field_count<List>;
    std::array<bool, kCount> seen{};
    const auto read_field = [&](std::size_t index) {
        return record_json::visit_field(fields, index, [&](const auto& field) {
            return Form::read(cursor, record.*field.member);
        });
    };
    const auto required = [&](std::size_t index) {
        return record_json::visit_field(fields, index, [](const auto& field) {
            return field.absent == record_json::Absent::Fails;
        });
    };
    const char next = cursor.peek();
    if (next == '{') {
        auto members = read_object(cursor, record_name, [&](const std::string& key) -> Read<void> {
            const std::size_t index = record_json::field_index(fields, key);
            if (index == kCount) {
                return cursor.skip_value();
            }
            if (seen[index]) {
                return std::unexpected(duplicate_field(cursor, cursor.offset(),
                                                       record_json::field_key(fields, index)));
            }
            seen[index] = true;
            return read_field(index);
        });
        if (!members) {
            return members;
        }
        for (std::size_t i = 0; i < kCount; ++i) {
            if (!seen[i] && required(i)) {
                return std::unexpected(
                    missing_field(cursor, cursor.offset() - 1, record_json::field_key(fields, i)));
            }
        }
        return {};
    }
    if (next == '[') {
        const std::size_t start = cursor.offset();
        std::size_t count = 0;
        auto elements = read_array(cursor, record_name, [&]() -> Read<void> {
            const std::size_t index = count++;
            return index < kCount ? read_field(index) : cursor.skip_value();
        });
        if (!elements) {
            return elements;
        }
        if (count > kCount) {
            return std::unexpected(invalid_length(cursor, start, count, record_name, kCount));
        }
        for (std::size_t i = count; i < kCount; ++i) {
            if (required(i)) {
                return std::unexpected(invalid_length(cursor, start, count, record_name, kCount));
            }
        }
        return {};
    }
    return std::unexpected(cursor.invalid_type(record_name));
}

}  // namespace qm::token_json
