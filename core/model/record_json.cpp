#include "core/model/record_json.h"

#include <utility>

namespace qm::record_json {

namespace {

CoreError wrong_type(std::string_view key, std::string_view expected, const Json& found) {
    std::string message = "invalid type for `";
    message.append(key);
    message.append("`: expected ");
    message.append(expected);
    message.append(", found ");
    message.append(json_type_description(found));
    return CoreError::json(std::move(message));
}

// Prefixes a nested reader's message with the field it was reading.
CoreError in_field(std::string_view key, std::string_view message) {
    std::string text = "`";
    text.append(key);
    text.append("`: ");
    text.append(message);
    return CoreError::json(std::move(text));
}

bool is_record_date(Instant date) {
    return date.nanos >= 0 && date.nanos < 1'000'000'000 && date >= min_instant() &&
           date <= max_instant();
}

}  // namespace

Result<void> check_record_date(std::string_view key, const Instant& date) {
    if (!is_record_date(date)) {
        return std::unexpected(
            CoreError::json("`" + std::string(key) + "` is outside the range of record dates"));
    }
    return {};
}

Result<void> check_record_date(std::string_view key, const std::optional<Instant>& date) {
    return date ? check_record_date(key, *date) : Result<void>{};
}

void StoredForm::write(JsonWriter& writer, const std::string& text) {
    writer.string(text);
}

void StoredForm::write(JsonWriter& writer, const std::optional<std::string>& text) {
    writer.optional_string(text);
}

void StoredForm::write(JsonWriter& writer, const std::vector<std::string>& texts) {
    writer.string_array(texts);
}

void StoredForm::write(JsonWriter& writer, bool value) {
    writer.boolean(value);
}

void StoredForm::write(JsonWriter& writer, std::int32_t value) {
    writer.integer(value);
}

void StoredForm::write(JsonWriter& writer, const Instant& date) {
    writer.string(format_rfc3339_utc(date));
}

void StoredForm::write(JsonWriter& writer, const std::optional<Instant>& date) {
    if (date) {
        write(writer, *date);
    } else {
        writer.null();
    }
}

void StoredForm::write(JsonWriter& writer, ClipKind kind) {
    writer.string(clip_kind_name(kind));
}

Result<void> StoredForm::read(const Json& value, std::string_view key, std::string& out) {
    if (!value.is_string()) {
        return std::unexpected(wrong_type(key, "a string", value));
    }
    out = value.get_ref<const std::string&>();
    return {};
}

Result<void> StoredForm::read(const Json& value, std::string_view key,
                              std::optional<std::string>& out) {
    if (value.is_null()) {
        out.reset();
        return {};
    }
    if (!value.is_string()) {
        return std::unexpected(wrong_type(key, "a string or null", value));
    }
    out = value.get_ref<const std::string&>();
    return {};
}

Result<void> StoredForm::read(const Json& value, std::string_view key,
                              std::vector<std::string>& out) {
    if (!value.is_array()) {
        return std::unexpected(wrong_type(key, "an array of strings", value));
    }
    std::vector<std::string> items;
    items.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const Json& item = value[i];
        if (!item.is_string()) {
            const std::string where = std::string(key) + "[" + std::to_string(i) + "]";
            return std::unexpected(wrong_type(where, "a string", item));
        }
        items.push_back(item.get_ref<const std::string&>());
    }
    out = std::move(items);
    return {};
}

Result<void> StoredForm::read(const Json& value, std::string_view key, bool& out) {
    if (!value.is_boolean()) {
        return std::unexpected(wrong_type(key, "a boolean", value));
    }
    out = value.get<bool>();
    return {};
}

Result<void> StoredForm::read(const Json& value, std::string_view key, std::int32_t& out) {
    // The parser keeps integer literals apart from literals with a fraction or an exponent, so
    // "1.0" and "1e0" arrive here as numbers that are not integers and fail.
    if (!value.is_number_integer()) {
        return std::unexpected(wrong_type(key, "a 32-bit integer", value));
    }
    const auto number = integer_in_range<std::int32_t>(value);
    if (!number) {
        return std::unexpected(CoreError::json("`" + std::string(key) +
                                               "` is out of the 32-bit range: " + value.dump()));
    }
    out = *number;
    return {};
}

Result<void> StoredForm::read(const Json& value, std::string_view key, Instant& out) {
    if (!value.is_string()) {
        return std::unexpected(wrong_type(key, "an RFC 3339 date and time string", value));
    }
    auto instant = parse_rfc3339(value.get_ref<const std::string&>());
    if (!instant) {
        return std::unexpected(in_field(key, instant.error()));
    }
    out = *instant;
    return {};
}

Result<void> StoredForm::read(const Json& value, std::string_view key,
                              std::optional<Instant>& out) {
    if (value.is_null()) {
        out.reset();
        return {};
    }
    Instant instant;
    if (!value.is_string()) {
        return std::unexpected(wrong_type(key, "an RFC 3339 date and time string or null", value));
    }
    if (auto date = read(value, key, instant); !date) {
        return date;
    }
    out = instant;
    return {};
}

Result<void> StoredForm::read(const Json& value, std::string_view key, ClipKind& out) {
    auto kind = deserialize_clip_kind(value);
    if (!kind) {
        return std::unexpected(in_field(key, kind.error().detail));
    }
    out = *kind;
    return {};
}

CoreError StoredRecordWording::missing_field(std::string_view key) const {
    return CoreError::json("missing field `" + std::string(key) + "`");
}

CoreError StoredRecordWording::duplicate_field(std::string_view key) const {
    return CoreError::json("duplicate field `" + std::string(key) + "`");
}

CoreError StoredRecordWording::too_many_values(std::size_t fields, std::size_t found) const {
    return CoreError::json("expected at most " + std::to_string(fields) +
                           " values in the array form of the record, found " +
                           std::to_string(found));
}

CoreError StoredRecordWording::not_a_record(const Json& value) const {
    return CoreError::json("expected a JSON object, found " + json_type_description(value));
}

CoreError StoredRecordWording::in_field(CoreError error, std::string_view /*key*/) const {
    return error;
}

}  // namespace qm::record_json
