#pragma once
// Internal to the clip and favorite record codecs: the form of the stored records (how each
// member type is read, checked and written) and reading and writing a whole record from its
// field list. Every failure is the JSON case of CoreError with a message naming the field.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/model/clip_kind.h"
#include "core/util/core_error.h"
#include "core/util/json.h"
#include "core/util/json_mapping.h"
#include "core/util/time.h"

namespace qm::record_json {

// The member types of the stored records. Readers accept exactly the JSON type a member allows
// (optional values accept null as absent; nothing else is coerced) and name the field in their
// message. Dates are written as RFC 3339 UTC texts, kinds by name, absent values as null.
struct StoredForm {
    static Result<void> read(const Json& value, std::string_view key, std::string& out);
    static Result<void> read(const Json& value, std::string_view key,
                             std::optional<std::string>& out);
    static Result<void> read(const Json& value, std::string_view key,
                             std::vector<std::string>& out);
    static Result<void> read(const Json& value, std::string_view key, bool& out);
    static Result<void> read(const Json& value, std::string_view key, std::int32_t& out);
    static Result<void> read(const Json& value, std::string_view key, Instant& out);
    static Result<void> read(const Json& value, std::string_view key, std::optional<Instant>& out);
    static Result<void> read(const Json& value, std::string_view key, ClipKind& out);

    static void write(JsonWriter& writer, const std::string& text);
    static void write(JsonWriter& writer, const std::optional<std::string>& text);
    static void write(JsonWriter& writer, const std::vector<std::string>& texts);
    static void write(JsonWriter& writer, bool value);
    static void write(JsonWriter& writer, std::int32_t value);
    static void write(JsonWriter& writer, const Instant& date);  // passed check_record_dates
    static void write(JsonWriter& writer, const std::optional<Instant>& date);
    static void write(JsonWriter& writer, ClipKind kind);

    // The same values as JSON values, for a record kept as a JSON object.
    template <typename T>
    static Json to_json(const T& value) {
        if constexpr (std::is_same_v<T, Instant>) {
            return Json(format_rfc3339_utc(value));
        } else if constexpr (std::is_same_v<T, std::optional<Instant>>) {
            return value ? to_json(*value) : Json(nullptr);
        } else if constexpr (std::is_same_v<T, ClipKind>) {
            return Json(std::string(clip_kind_name(value)));
        } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
            return optional_to_json(value);
        } else {
            return Json(value);
        }
    }
};

// Fails naming the first date member outside the record date range (or with a sub-second part
// out of 0..999'999'999): its text would not read back, so such a record is not written.
Result<void> check_record_date(std::string_view key, const Instant& date);
Result<void> check_record_date(std::string_view key, const std::optional<Instant>& date);

template <typename Record, typename List>
Result<void> check_record_dates(const Record& record, const List& list) {
    Result<void> checked;
    for_each_field(list, [&](const auto& field) {
        using T = typename std::remove_cvref_t<decltype(field)>::ValueType;
        if constexpr (std::is_same_v<T, Instant> || std::is_same_v<T, std::optional<Instant>>) {
            if (checked) {
                checked = check_record_date(field.key, record.*field.member);
            }
        }
    });
    return checked;
}

// A capacity guess for a record's JSON text, from its text and list members: member names,
// punctuation, dates and hashes take about 400 bytes more; escapes are rare.
inline std::size_t text_size(const std::string& text) {
    return text.size();
}
inline std::size_t text_size(const std::optional<std::string>& text) {
    return text ? text->size() + 8 : 0;
}
inline std::size_t text_size(const std::vector<std::string>& list) {
    std::size_t size = 0;
    for (const std::string& entry : list) {
        size += entry.size() + 3;
    }
    return size;
}
template <typename Record, typename List>
std::size_t estimated_json_size(const Record& record, const List& list) {
    std::size_t size = 400;
    for_each_field(list, [&](const auto& field) {
        if constexpr (requires { text_size(record.*field.member); }) {
            if (is_written(field, record)) {
                size += text_size(record.*field.member);
            }
        }
    });
    return size;
}

// The compact JSON text of a record: its written fields in list order, after its dates passed
// check_record_dates.
template <typename Record, typename List>
Result<std::string> write_record(const Record& record, const List& list) {
    if (auto dates = check_record_dates(record, list); !dates) {
        return std::unexpected(std::move(dates.error()));
    }
    std::string out;
    out.reserve(estimated_json_size(record, list));
    JsonWriter writer(out);
    write_object<StoredForm>(writer, record, list);
    return out;
}

// The stored records' messages: "missing field `id`", "duplicate field `id`", ...; a field
// reader's message already names its field.
struct StoredRecordWording {
    CoreError missing_field(std::string_view key) const;
    CoreError duplicate_field(std::string_view key) const;
    CoreError too_many_values(std::size_t fields, std::size_t found) const;
    CoreError not_a_record(const Json& value) const;
    CoreError in_field(CoreError error, std::string_view key) const;
};

// Reads a record from a JSON text holding an object or an array of the values in field order
// (read_record_fields).
template <typename Record, typename List>
Result<Record> read_record(std::string_view text, const List& list) {
    auto parsed = parse_json_strict(text);
    if (!parsed) {
        return std::unexpected(std::move(parsed.error()));
    }
    return read_record_fields<StoredForm>(*parsed, list, Record{}, StoredRecordWording{});
}

}  // namespace qm::record_json
